#!/usr/bin/env python3
"""Share of lines the recogniser reads exactly on a set of pictures with known texts (default:
../shared/bench-public), through `glyphwick-cli lines --json`: no identification, so a run takes
a minute or two. A true line is exact when the detected line sharing most of its box carries its
text (case and spacing included, the apostrophe's form aside, as bench/accuracy counts it).

Usage: bench/lines_exact.py [--set DIR] [--cli PATH] [--jobs N] [--misses] [--out FILE]
(the CLI defaults to build/release/Glyphwick/cli/glyphwick-cli; build it first)."""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accuracy import apostrophes_alike, overlap  # noqa: E402


def read_lines(cli, picture, env):
    run = subprocess.run([cli, "lines", picture, "--json"], capture_output=True, text=True, env=env)
    try:
        return json.loads(run.stdout).get("lines", [])
    except json.JSONDecodeError:
        return []


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--set", default=os.path.join(root, "..", "shared", "bench-public"))
    parser.add_argument("--cli", default=os.path.join(root, "build", "release", "Glyphwick", "cli", "glyphwick-cli"))
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--misses", action="store_true", help="list every line not read exactly")
    parser.add_argument("--out", help="write every line's true and read text as JSON here")
    options = parser.parse_args()
    if not os.path.isdir(options.set):
        options.set = os.path.join(root, "..", "shared", "bench-public")

    items = json.load(open(os.path.join(options.set, "truth.json")))["items"]
    env = dict(os.environ, LANG="en_US.UTF-8", LANGUAGE="", LC_ALL="", OMP_THREAD_LIMIT="1")
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        read = list(pool.map(lambda item: read_lines(options.cli, os.path.join(options.set, item["file"]), env), items))
    seconds = time.monotonic() - started

    rows = []
    for item, out in zip(items, read):
        boxes = [l.get("box", [0, 0, 0, 0]) for l in out]
        for line in item["lines"]:
            shared = [overlap(box, line["box"]) for box in boxes]
            text = out[shared.index(max(shared))].get("text", "") if shared and max(shared) > 0 else None
            exact = text is not None and apostrophes_alike(text) == apostrophes_alike(line["text"])
            rows.append({"file": item["file"], "truth": line["text"], "read": text, "exact": exact,
                         "height": line["box"][3]})
    exact = sum(r["exact"] for r in rows)
    if options.misses:
        for r in rows:
            if not r["exact"]:
                print("%s  %-40r  %r" % (r["file"], r["truth"], r["read"]))
    if options.out:
        json.dump(rows, open(options.out, "w"), indent=1, ensure_ascii=False)
    print("lines read exactly: %d of %d (%.1f%%); %.2f s per picture with %d job(s)" % (
        exact, len(rows), 100 * exact / max(1, len(rows)), seconds / max(1, len(items)), options.jobs))


if __name__ == "__main__":
    main()
