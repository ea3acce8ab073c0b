"""Runs glyphwick-cli identify over a set of pictures with known fonts and reports accuracy."""
import argparse
import collections
import json
import os
import random
import re
import subprocess
import sys
import time


def same_face(result, face):
    # Copies of one face in several files share its PostScript name ("same_name_files"); the
    # catalogue keeps one of them, so the name decides.
    return result["postScriptName"] == face["postScriptName"]


def overlap(a, b):
    """Area shared by two [x, y, w, h] boxes."""
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)


def texts_for_detected_lines(cli, picture, true_lines, env, cli_args=()):
    """Each true line's text goes to the detected line that shares most of its box, as a user
    would type it on that line; detected lines without a true line get no text (left out).
    The extra identify flags are given to `lines` too when it takes them (a flag that changes the
    segmentation must change it in both), and left out when it does not."""
    tries = [(flags, extra) for flags in ([list(cli_args)] if cli_args else []) + [[]] for extra in (["--no-ocr"], [])]
    for flags, extra in tries:
        run = subprocess.run([cli, "lines", picture, "--json"] + extra + flags, capture_output=True, text=True, env=env)
        if run.returncode == 0:
            if cli_args and not flags:
                warn_once("`lines` does not take %s: lines found without them" % " ".join(cli_args))
            break
    try:
        detected = [l["box"] for l in json.loads(run.stdout)["lines"]]
    except (json.JSONDecodeError, KeyError):
        return [l["text"] for l in true_lines]
    texts = [""] * len(detected)
    for line in true_lines:
        shared = [overlap(box, line["box"]) for box in detected]
        if shared and max(shared) > 0:
            best = shared.index(max(shared))
            texts[best] = (texts[best] + " " + line["text"]).strip()
    return texts


# Letters of clearly different widths, by case: a narrow letter read as a wide one and the other
# way round, as recognisers confuse "rn" and "m" or drop an "l".
NARROW = {"lower": "iltfrj", "upper": "IJLT"}
WIDE = {"lower": "mw", "upper": "MW"}
INSERTED = {"lower": "aeimnorst", "upper": "AEIMNORST"}
MISREAD_SEED = 20270104


def misread(text, kind, key, where="middle"):
    """The text with one letter misread, deterministically (a fixed seed and the picture's name):
    the letter nearest its middle (or its first or last letter) replaced by one of clearly
    different width (narrow by wide, anything else by narrow), one letter inserted after it
    (before it, for the first letter), or it deleted (when the text keeps a letter). Texts without
    letters are left as they are."""
    letters = [i for i, c in enumerate(text) if c.isalpha()]
    if not letters or (kind == "delete" and len(letters) < 2):
        return text
    middle = (len(text) - 1) / 2
    if where == "first":
        at = letters[0]
    elif where == "last":
        at = letters[-1]
    else:
        at = min(letters, key=lambda i: (abs(i - middle), i))
    # The middle letter's draws are the ones measured before the ends could be chosen.
    seed = "%d:%s:%s" % (MISREAD_SEED, kind, key) if where == "middle" else "%d:%s:%s:%s" % (MISREAD_SEED, kind, where, key)
    rng = random.Random(seed)
    case = "upper" if text[at].isupper() else "lower"
    if kind == "delete":
        return text[:at] + text[at + 1:]
    if kind == "insert":
        if where == "first":
            return text[:at] + rng.choice(INSERTED[case]) + text[at:]
        return text[:at + 1] + rng.choice(INSERTED[case]) + text[at + 1:]
    replacement = rng.choice(WIDE[case] if text[at] in NARROW[case] else NARROW[case])
    return text[:at] + replacement + text[at + 1:]


_warned = set()


def warn_once(message):
    if message not in _warned:
        _warned.add(message)
        print("accuracy: " + message, file=sys.stderr)


def median(values):
    values = sorted(values)
    if not values:
        return float("nan")
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def condition_of(item):
    """The stress sets' condition (bench/stress/make_sets.py): its name and its label with the
    parameter ("turned +2°"); the public set's pictures have none."""
    condition = item.get("condition") or {}
    name = condition.get("name", "public")
    return name, condition.get("label", name)


def group_key(result):
    """Faces with the same shapes share the group's first face's name in `sameShapesAs`."""
    return result.get("sameShapesAs") or result["postScriptName"]


def grouped_rank(results, face):
    """Rank of the true face's same-shapes group among the groups in result order (a group is
    one answer), or None; needs the results' `sameShapesAs` (absent: not measured)."""
    truth = next((r for r in results if same_face(r, face)), None)
    if truth is None:
        return None
    order = []
    for r in results:
        if group_key(r) not in order:
            order.append(group_key(r))
    return order.index(group_key(truth)) + 1


def per_line_top1(out_lines, results, true_lines):
    """For true lines that carry their own face (mixed faces): on the detected line sharing most of
    each one's box, whether its own ranking (`lines[i].results`) puts that face first, and with
    same-shapes groups counted as one. Returns (source, [(exact, grouped or None)]) with source
    "per-line" or, when the lines carry no ranking, "combined" (the whole picture's ranking
    judged against each line's face)."""
    boxes = [l.get("box", [0, 0, 0, 0]) for l in out_lines]
    own = bool(out_lines) and all("results" in l for l in out_lines)
    outcomes = []
    for line in true_lines:
        if "face" not in line:
            continue
        ranking = results
        if own:
            shared = [overlap(box, line["box"]) for box in boxes]
            ranking = out_lines[shared.index(max(shared))]["results"] if shared and max(shared) > 0 else []
        exact = bool(ranking) and same_face(ranking[0], line["face"])
        grouped = None
        if any("sameShapesAs" in r for r in ranking):
            grouped = grouped_rank(ranking, line["face"]) == 1
        outcomes.append((exact, grouped))
    return ("per-line" if own else "combined"), outcomes


def apostrophes_alike(text):
    """The typewriter and the typographic apostrophe count as one: the scan draws both forms."""
    return text.replace("\u2019", "'")


def exact_texts(out_lines, true_lines):
    """How many true lines the command read exactly (case and spacing included, the apostrophe's
    form aside): the detected line that shares most of a true line's box must carry its text."""
    boxes = [l.get("box", [0, 0, 0, 0]) for l in out_lines]
    exact = 0
    for line in true_lines:
        shared = [overlap(box, line["box"]) for box in boxes]
        if shared and max(shared) > 0 and apostrophes_alike(
                out_lines[shared.index(max(shared))].get("text", "")) == apostrophes_alike(line["text"]):
            exact += 1
    return exact


def main():
    parser = argparse.ArgumentParser(
        usage="%(prog)s --set DIR --cli CLI [options] [-- IDENTIFY-FLAGS ...]",
        epilog="Flags after -- (or each --cli-arg) go to every `identify` call (and to `lines` when it takes them), "
               "so that before/after runs come from one build, e.g. -- --straighten off.")
    parser.add_argument("--set", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--part", default="1/1", help="K/N: only every N-th picture from the K-th (runs in parallel)")
    parser.add_argument("--condition", help="only pictures whose condition (name or label) matches this regular expression")
    parser.add_argument("--recognised", action="store_true", help="scan with the recognised texts (no --text)")
    parser.add_argument("--out", help="write the per-picture outcomes as JSON here")
    parser.add_argument("--ranking", choices=["refined", "overlap"], help="order of the results (default: the CLI's)")
    parser.add_argument("--top", type=int, default=10, help="results asked for (and kept in --out)")
    parser.add_argument("--misread-at", choices=["middle", "first", "last"], default="middle",
                        help="with --misread, the letter misread: the one nearest the middle (the default), the "
                             "text's first letter or its last")
    parser.add_argument("--misread", choices=["substitute", "insert", "delete"],
                        help="give identify the first line's true text with one letter misread (misread()); the truth "
                             "scored stays the face")
    parser.add_argument("--cli-arg", action="append", default=[], metavar="FLAG", help="a flag for identify (repeatable)")
    argv = sys.argv[1:]
    passed = argv[argv.index("--") + 1:] if "--" in argv else []
    options = parser.parse_args(argv[: argv.index("--")] if "--" in argv else argv)
    cli_args = options.cli_arg + passed

    truth = json.load(open(os.path.join(options.set, "truth.json")))
    part, parts = (int(v) for v in options.part.split("/"))
    items = truth["items"]
    if options.condition:
        items = [i for i in items if any(re.search(options.condition, c) for c in condition_of(i))]
    items = items[: options.limit or None][part - 1::parts]
    env = dict(os.environ, LANG="en_US.UTF-8", LANGUAGE="", LC_ALL="")
    outcomes = []
    groups = collections.defaultdict(lambda: collections.Counter())
    by_condition = collections.defaultdict(lambda: collections.defaultdict(list))
    if cli_args:
        print("accuracy: identify " + " ".join(cli_args), file=sys.stderr)
    for n, item in enumerate(items, 1):
        command = [options.cli, "identify", os.path.join(options.set, item["file"]), "--json", "--top", str(options.top)]
        if options.ranking:
            command += ["--ranking", options.ranking]
        command += cli_args
        given_lines = item["lines"]
        if options.misread and given_lines:
            first = dict(given_lines[0], text=misread(given_lines[0]["text"], options.misread, item["file"], options.misread_at))
            given_lines = [first] + given_lines[1:]
        if not options.recognised:
            for text in texts_for_detected_lines(options.cli, command[2], given_lines, env, cli_args):
                command += ["--text", text]
        started = time.monotonic()
        run = subprocess.run(command, capture_output=True, text=True, env=env)
        wall = time.monotonic() - started
        try:
            out = json.loads(run.stdout)
        except json.JSONDecodeError:
            out = {"results": [], "lines": [], "seconds": 0}
            warn_once("identify gave no JSON (exit %d): %s" % (run.returncode, run.stderr.strip()[-300:]))
        results = out.get("results", [])
        face = item["face"]
        rank = next((i + 1 for i, r in enumerate(results) if same_face(r, face)), None)
        grouped = grouped_rank(results, face) if any("sameShapesAs" in r for r in results) else None
        family_top1 = bool(results) and results[0]["family"].casefold() == face["family"].casefold()
        texts_read = [l.get("text", "") for l in out.get("lines", [])]
        true_texts = [l["text"] for l in item["lines"]]
        line_source, line_top1 = per_line_top1(out.get("lines", []), results, item["lines"])
        name, label = condition_of(item)
        outcome = {
            "file": item["file"], "truth": face["postScriptName"], "rank": rank, "groupedRank": grouped,
            "familyTop1": family_top1, "condition": label,
            "top": [(r["postScriptName"], round(r["score"], 4)) for r in results[:3]],
            "lines": len(out.get("lines", [])), "trueLines": len(true_texts), "seconds": out.get("seconds", 0),
            "wall": wall, "exit": run.returncode, "texts": texts_read, "trueTexts": true_texts,
            "givenTexts": [l["text"] for l in given_lines],
            "lineTop1": line_top1 and {"source": line_source, "exact": [e for e, _ in line_top1],
                                       "grouped": [g for _, g in line_top1]},
            "results": [{k: r.get(k) for k in ("postScriptName", "family", "score", "likeness", "shear", "widthRatio",
                                                "weightRatio", "sameShapesAs", "tracking")} for r in results],
            "item": item,
        }
        outcomes.append(outcome)
        keys = ["all", "renderer=" + item["renderer"], "polarity=" + item["polarity"],
                "background=" + item["background"], "slanted" if item["slant_deg"] else "upright",
                "jpeg" if item["jpeg_quality"] else "lossless",
                "blur/noise" if (item["blur_sigma"] or item["noise"]) else "sharp", "lines=%d" % len(true_texts)]
        for key in keys:
            g = groups[key]
            g["n"] += 1
            g["top1"] += rank == 1
            g["top5"] += rank is not None and rank <= 5
            g["family"] += family_top1
            g["linesFound"] += len(out.get("lines", [])) == len(true_texts)
            g["textLines"] += len(true_texts)
            g["textExact"] += exact_texts(out.get("lines", []), item["lines"])
        for key in sorted({name, label}):
            c = by_condition[key]
            c["name"] = name
            c["rank"].append(rank)
            c["grouped"].append(grouped)
            c["linesFound"].append(len(out.get("lines", [])) == len(true_texts))
            c["seconds"].append(out.get("seconds", 0))
            c["wall"].append(wall)
            c["lineTop1"] += line_top1
            c["lineSource"].append(line_source)
        status = "ok " if rank == 1 else ("top5" if rank and rank <= 5 else "MISS")
        if options.out:  # after every picture, so that a run cut short keeps what it measured
            json.dump(outcomes, open(options.out, "w"), indent=1)
        print("%3d/%d %s %-9s %-34s %-22s -> %s" % (n, len(items), status, item["file"], face["postScriptName"], label,
                                                     ", ".join("%s %.3f" % t for t in outcome["top"])), file=sys.stderr)

    print("\n%-22s %5s %7s %7s %9s %11s" % ("group", "n", "top-1", "top-5", "family-1", "lines-found")
          + ("  text-exact" if options.recognised else ""))
    for key in sorted(groups, key=lambda k: (k != "all", k)):
        g = groups[key]
        row = "%-22s %5d %6.1f%% %6.1f%% %8.1f%% %10.1f%%" % (
            key, g["n"], 100 * g["top1"] / g["n"], 100 * g["top5"] / g["n"], 100 * g["family"] / g["n"],
            100 * g["linesFound"] / g["n"])
        if options.recognised:
            row += "  %9.1f%%" % (100 * g["textExact"] / max(1, g["textLines"]))
        print(row)
    if set(by_condition) - {"public"}:
        print_conditions(by_condition)
    seconds = [o["seconds"] for o in outcomes]
    walls = [o["wall"] for o in outcomes]
    print("\nscan seconds per picture: mean %.2f, median %.2f, max %.2f; whole command: mean %.2f" % (
        sum(seconds) / len(seconds), median(seconds), max(seconds), sum(walls) / len(walls)))
    if options.recognised:
        g = groups["all"]
        print("recognised texts equal to the true text: %d of %d lines (%.1f%%)" % (
            g["textExact"], g["textLines"], 100 * g["textExact"] / max(1, g["textLines"])))
    if options.out:
        json.dump(outcomes, open(options.out, "w"), indent=1)


def share(flags):
    """'n.n%' of the true flags, or '-' when none was measured (None)."""
    measured = [f for f in flags if f is not None]
    return "%.1f%%" % (100 * sum(measured) / len(measured)) if measured and len(measured) == len(flags) else "-"


def print_conditions(by_condition):
    """Top-1 / top-5 per condition and per condition with its parameter, with same-shapes groups
    counted as one where the results say so (group-1, group-5), per-line top-1 of mixed faces
    (line-1 exact, line-g1 by group) and the median scan seconds (also as a multiple of the flat
    pictures' median, measured in the same run). "-": not measured."""
    flat = median(by_condition["flat"]["seconds"]) if "flat" in by_condition else None
    print("\n%-26s %4s %7s %7s %7s %7s %7s %8s %7s %7s %6s" % (
        "condition", "n", "top-1", "top-5", "group-1", "group-5", "lines", "line-1", "line-g1", "scan s", "x flat"))
    # flat first, then each condition followed by its parameters, in the set's order
    names = [k for k in by_condition if k == by_condition[k]["name"]]
    names.sort(key=lambda k: k != "flat")
    order = [k for name in names for k in [name] + [l for l in by_condition if l != name and by_condition[l]["name"] == name]]
    notes = set()
    for key in order:
        c = by_condition[key]
        ranks, grouped = c["rank"], c["grouped"]
        line_top1 = "-"
        line_grouped = share([g for _, g in c["lineTop1"]]) if c["lineTop1"] else "-"
        if c["lineTop1"]:
            line_top1 = "%.1f%%" % (100 * sum(e for e, _ in c["lineTop1"]) / len(c["lineTop1"]))
            if "combined" in c["lineSource"]:
                line_top1 += "*"
                notes.add("* line-1: the results carry no per-line ranking (lines[i].results): each line's face "
                          "judged against the picture's combined ranking")
        scan = median(c["seconds"])
        print("%-26s %4d %7s %7s %7s %7s %7s %8s %7s %7.2f %6s" % (
            ("  " if key != c["name"] else "") + key, len(ranks),
            share([r == 1 for r in ranks]), share([r is not None and r <= 5 for r in ranks]),
            share([g if g is None else g == 1 for g in grouped]),
            share([g if g is None else g <= 5 for g in grouped]),
            share(c["linesFound"]), line_top1, line_grouped, scan, "%.2f" % (scan / flat) if flat else "-"))
    if all(g is None for c in by_condition.values() for g in c["grouped"]):
        notes.add("group-1/5: not measured (the results carry no sameShapesAs)")
    for note in sorted(notes):
        print(note)


if __name__ == "__main__":
    main()
