"""Runs glyphwick-cli identify over a set of pictures with known fonts and reports accuracy."""
import argparse
import collections
import json
import os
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


def texts_for_detected_lines(cli, picture, true_lines, env):
    """Each true line's text goes to the detected line that shares most of its box, as a user
    would type it on that line; detected lines without a true line get no text (left out)."""
    for extra in (["--no-ocr"], []):
        run = subprocess.run([cli, "lines", picture, "--json"] + extra, capture_output=True, text=True, env=env)
        if run.returncode == 0:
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
    parser = argparse.ArgumentParser()
    parser.add_argument("--set", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--part", default="1/1", help="K/N: only every N-th picture from the K-th (runs in parallel)")
    parser.add_argument("--recognised", action="store_true", help="scan with the recognised texts (no --text)")
    parser.add_argument("--out", help="write the per-picture outcomes as JSON here")
    parser.add_argument("--ranking", choices=["refined", "overlap"], help="order of the results (default: the CLI's)")
    parser.add_argument("--top", type=int, default=10, help="results asked for (and kept in --out)")
    options = parser.parse_args()

    truth = json.load(open(os.path.join(options.set, "truth.json")))
    part, parts = (int(v) for v in options.part.split("/"))
    items = truth["items"][: options.limit or None][part - 1::parts]
    env = dict(os.environ, LANG="en_US.UTF-8", LANGUAGE="", LC_ALL="")
    outcomes = []
    groups = collections.defaultdict(lambda: collections.Counter())
    for n, item in enumerate(items, 1):
        command = [options.cli, "identify", os.path.join(options.set, item["file"]), "--json", "--top", str(options.top)]
        if options.ranking:
            command += ["--ranking", options.ranking]
        if not options.recognised:
            for text in texts_for_detected_lines(options.cli, command[2], item["lines"], env):
                command += ["--text", text]
        started = time.monotonic()
        run = subprocess.run(command, capture_output=True, text=True, env=env)
        wall = time.monotonic() - started
        try:
            out = json.loads(run.stdout)
        except json.JSONDecodeError:
            out = {"results": [], "lines": [], "seconds": 0}
        results = out.get("results", [])
        face = item["face"]
        rank = next((i + 1 for i, r in enumerate(results) if same_face(r, face)), None)
        family_top1 = bool(results) and results[0]["family"].casefold() == face["family"].casefold()
        texts_read = [l.get("text", "") for l in out.get("lines", [])]
        true_texts = [l["text"] for l in item["lines"]]
        outcome = {
            "file": item["file"], "truth": face["postScriptName"], "rank": rank, "familyTop1": family_top1,
            "top": [(r["postScriptName"], round(r["score"], 4)) for r in results[:3]],
            "lines": len(out.get("lines", [])), "trueLines": len(true_texts), "seconds": out.get("seconds", 0),
            "wall": wall, "exit": run.returncode, "texts": texts_read, "trueTexts": true_texts,
            "results": [{k: r.get(k) for k in ("postScriptName", "family", "score", "likeness", "shear", "widthRatio", "sameShapesAs",
                                                "weightRatio")} for r in results],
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
        status = "ok " if rank == 1 else ("top5" if rank and rank <= 5 else "MISS")
        if options.out:  # after every picture, so that a run cut short keeps what it measured
            json.dump(outcomes, open(options.out, "w"), indent=1)
        print("%3d/%d %s %-9s %-34s -> %s" % (n, len(items), status, item["file"], face["postScriptName"],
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
    seconds = [o["seconds"] for o in outcomes]
    walls = [o["wall"] for o in outcomes]
    print("\nscan seconds per picture: mean %.2f, max %.2f; whole command: mean %.2f" % (
        sum(seconds) / len(seconds), max(seconds), sum(walls) / len(walls)))
    if options.recognised:
        g = groups["all"]
        print("recognised texts equal to the true text: %d of %d lines (%.1f%%)" % (
            g["textExact"], g["textLines"], 100 * g["textExact"] / max(1, g["textLines"])))
    if options.out:
        json.dump(outcomes, open(options.out, "w"), indent=1)


if __name__ == "__main__":
    main()
