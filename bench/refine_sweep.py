"""Re-orders the results of one `bench/accuracy --ranking refined --top 120 --out FILE` run under
other refine weights, offline, and prints top-1 / top-5 / family top-1 for each, overall and by
condition: a table of nearby values to choose the weights from a plateau.
Usage: python3 bench/refine_sweep.py FILE [--width W,W,...] [--slant S,...] [--stroke K,...]"""
import argparse
import collections
import itertools
import json
import math


def conditions(item):
    return ["all", "renderer=" + item["renderer"], "polarity=" + item["polarity"],
            "slanted" if item["slant_deg"] else "upright", "jpeg" if item["jpeg_quality"] else "lossless",
            "blur/noise" if (item["blur_sigma"] or item["noise"]) else "sharp"]


def likeness(r, w):
    penalty = w[1] * abs(r["shear"])
    if r["widthRatio"] > 0:
        penalty += w[0] * abs(math.log(r["widthRatio"]))
    if r["weightRatio"] > 0:
        penalty += w[2] * abs(math.log(r["weightRatio"]))
    return min(max(0.0, r["score"] - penalty), max(0.0, r["score"]))


def evaluate(outcomes, key):
    groups = collections.defaultdict(collections.Counter)
    for o in outcomes:
        ordered = sorted(o["results"], key=key)
        names = [r["postScriptName"] for r in ordered]
        truth = o["truth"]
        rank = names.index(truth) + 1 if truth in names else None
        family = bool(ordered) and ordered[0]["family"].casefold() == o["item"]["face"]["family"].casefold()
        for c in conditions(o["item"]):
            g = groups[c]
            g["n"] += 1
            g["top1"] += rank == 1
            g["top5"] += rank is not None and rank <= 5
            g["family"] += family
    return groups


def floats(text):
    return [float(v) for v in text.split(",")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--width", type=floats, default=[0, 0.1, 0.2, 0.3])
    parser.add_argument("--slant", type=floats, default=[0, 0.02, 0.05, 0.1])
    parser.add_argument("--stroke", type=floats, default=[0, 0.1, 0.2, 0.3, 0.5])
    options = parser.parse_args()
    outcomes = json.load(open(options.file))
    base = evaluate(outcomes, lambda r: -r["score"])
    keys = sorted(base, key=lambda k: (k != "all", k))[1:]
    short = lambda k: k.split("=")[-1][:7]
    print("%d pictures; top-1 / top-5 / family top-1 over all, then top-1 by condition; worst: the largest"
          " loss in any condition against the overlap order" % base["all"]["n"])
    print("%-16s %11s %s" % ("weights w/s/k", "all", " ".join("%7s" % short(k) for k in keys)))
    print("%-16s %11s %s" % ("", "", " ".join("%7d" % base[k]["n"] for k in keys)))

    def row(label, g, worst=""):
        a = g["all"]
        print("%-16s %3d/%3d/%3d %s %s" % (label, a["top1"], a["top5"], a["family"],
                                           " ".join("%7d" % g[k]["top1"] for k in keys), worst))

    row("overlap", base)
    for w in itertools.product(options.width, options.slant, options.stroke):
        g = evaluate(outcomes, lambda r, w=w: -likeness(r, w))
        row("%.2f/%.2f/%.2f" % w, g, "worst %+d" % min(g[k]["top1"] - base[k]["top1"] for k in keys))


if __name__ == "__main__":
    main()
