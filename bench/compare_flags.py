"""Identification with two sets of identify flags (a stage off and on), picture by picture in one
run, so that the accuracy before and after and the time the stage adds come from the same build
under the same load. Each picture is identified with both sets, the order alternating from one
picture to the next so that drift in the machine's load falls on both alike.

Usage: python3 bench/compare_flags.py --set DIR --cli CLI --a "FLAGS" --b "FLAGS" [--cli-b CLI]
                                      [--limit N] [--condition REGEX] [--part K/N] [--same-lines] [--out FILE]

--cli-b: B's runs use this program instead (two builds compared with the same flags, e.g. a copy
of the program kept before a change; --a "" --b "").

--same-lines: when `lines --no-ocr --json` gives the same lines with both sets (boxes and the
straightening fields), the identification with B would be A's (a stage that leaves the lines as
they are changes nothing), so A's outcome is taken for B and the picture counts towards the
accuracy but not towards the time ratio. --skip-same: such pictures are not identified at all
(only counted), for a stage's effect on a large set where it rarely acts.
"""
import argparse
import collections
import json
import os
import re
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accuracy import condition_of, same_face, texts_for_detected_lines  # noqa: E402


def identify(cli, picture, item, flags, env):
    command = [cli, "identify", picture, "--json", "--top", "10"] + flags
    for text in texts_for_detected_lines(cli, picture, item["lines"], env, flags):
        command += ["--text", text]
    started = time.monotonic()
    run = subprocess.run(command, capture_output=True, text=True, env=env)
    wall = time.monotonic() - started
    try:
        out = json.loads(run.stdout)
    except json.JSONDecodeError:
        out = {"results": [], "lines": [], "seconds": 0}
    results = out.get("results", [])
    rank = next((i + 1 for i, r in enumerate(results) if same_face(r, item["face"])), None)
    return {"rank": rank, "first": results[0]["postScriptName"] if results else None,
            "firstTracking": results[0].get("tracking", 0) if results else None,
            "lines": len(out.get("lines", [])), "seconds": out.get("seconds", 0), "wall": wall,
            "straightened": sum(1 for l in out.get("lines", []) if l.get("straightened"))}


def lines_of(cli, picture, flags, env):
    run = subprocess.run([cli, "lines", picture, "--json", "--no-ocr"] + flags, capture_output=True, text=True, env=env)
    try:
        return [{k: l.get(k) for k in ("box", "straightened", "angle", "keystone")} for l in json.loads(run.stdout)["lines"]]
    except (json.JSONDecodeError, KeyError):
        return None


def share(ranks, top):
    return "%5.1f%%" % (100 * sum(r is not None and r <= top for r in ranks) / len(ranks)) if ranks else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--set", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--cli-b", help="B's program, when it is not --cli's")
    parser.add_argument("--a", required=True, help="identify flags of the first run (e.g. \"--straighten off\")")
    parser.add_argument("--b", required=True, help="identify flags of the second run")
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--condition")
    parser.add_argument("--part", default="1/1", help="K/N: only every N-th picture from the K-th")
    parser.add_argument("--same-lines", action="store_true")
    parser.add_argument("--skip-same", action="store_true")
    parser.add_argument("--out")
    options = parser.parse_args()
    flags = {"a": shlex.split(options.a), "b": shlex.split(options.b)}
    cli = {"a": options.cli, "b": options.cli_b or options.cli}

    items = json.load(open(os.path.join(options.set, "truth.json")))["items"]
    if options.condition:
        items = [i for i in items if any(re.search(options.condition, c) for c in condition_of(i))]
    part, parts = (int(v) for v in options.part.split("/"))
    items = items[: options.limit or None][part - 1::parts]
    env = dict(os.environ, LANG="en_US.UTF-8", LANGUAGE="", LC_ALL="", OMP_THREAD_LIMIT="1")
    outcomes = []
    skipped = 0
    for n, item in enumerate(items, 1):
        picture = os.path.join(options.set, item["file"])
        shared = (options.same_lines or options.skip_same) and lines_of(cli["a"], picture, flags["a"], env) == lines_of(
            cli["b"], picture, flags["b"], env)
        if shared and options.skip_same:
            skipped += 1
            print("%3d/%d %-9s same lines, not identified" % (n, len(items), item["file"]), file=sys.stderr)
            continue
        order = ["a"] if shared else (["a", "b"] if n % 2 else ["b", "a"])
        outcome = {key: identify(cli[key], picture, item, flags[key], env) for key in order}
        if shared:
            outcome["b"] = dict(outcome["a"], shared=True)
        outcome.update(file=item["file"], truth=item["face"]["postScriptName"], condition=condition_of(item))
        outcomes.append(outcome)
        if options.out:
            json.dump(outcomes, open(options.out, "w"), indent=1)
        a, b = outcome["a"], outcome["b"]
        print("%3d/%d %-9s %-24s %-30s a %-4s b %-4s%s" % (
            n, len(items), item["file"], condition_of(item)[1], item["face"]["postScriptName"], a["rank"] or "-",
            b["rank"] or "-", "  (same lines)" if shared else "  straightened %d of %d" % (b["straightened"], b["lines"])),
            file=sys.stderr)

    print("a: %s %s\nb: %s %s" % (cli["a"], options.a, cli["b"], options.b))
    print("%-26s %4s %7s %7s %7s %7s %6s %6s" % ("condition", "n", "a top-1", "a top-5", "b top-1", "b top-5", "better", "worse"))
    by = collections.defaultdict(list)
    for o in outcomes:
        name, label = o["condition"]
        for key in sorted({name, label}, key=lambda k: k != name):
            by[key].append(o)
    names = [k for k in by if k == by[k][0]["condition"][0]]
    keys = [k for name in names for k in [name] + sorted(l for l in by if l != name and by[l][0]["condition"][0] == name)]
    for key in keys:
        group = by[key]
        ra, rb = [o["a"]["rank"] for o in group], [o["b"]["rank"] for o in group]
        better = sum((b or 99) < (a or 99) for a, b in zip(ra, rb))
        worse = sum((b or 99) > (a or 99) for a, b in zip(ra, rb))
        print("%-26s %4d %7s %7s %7s %7s %6d %6d" % (("" if key in names else "  ") + key, len(group),
                                                   share(ra, 1), share(ra, 5), share(rb, 1), share(rb, 5), better, worse))
    timed = [o for o in outcomes if not o["b"].get("shared")]
    if timed:
        wall = sum(o["b"]["wall"] for o in timed) / sum(o["a"]["wall"] for o in timed)
        scan = sum(o["b"]["seconds"] for o in timed) / max(1e-9, sum(o["a"]["seconds"] for o in timed))
        print("time b / a over the %d pictures run both ways: whole command %.3f, scan %.3f; load average %s" % (
            len(timed), wall, scan, " ".join(open("/proc/loadavg").read().split()[:3])))
    print("pictures with the same lines both ways (b taken from a): %d of %d" % (len(outcomes) - len(timed), len(outcomes)))
    if skipped:
        print("pictures with the same lines both ways, not identified: %d of %d" % (skipped, len(items)))


if __name__ == "__main__":
    main()
