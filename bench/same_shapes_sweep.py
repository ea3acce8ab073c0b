"""Chooses the agreement of same-shape groups: re-groups a saved run's results under other
agreements and reports, for each, top-1 with a group counted as one answer, how many pictures
gain, and which pairs of faces join (to see that clones join and siblings do not).

    build/release/bench/same_shapes_pairs RUN.json 12 > pairs.tsv   # the drawings' agreement
    python3 bench/same_shapes_sweep.py RUN.json pairs.tsv

RUN.json comes from `bench/accuracy --top 20 --out RUN.json`; the pairs are those of each
picture's first 12 faces (same_shapes_pairs.cpp). Grouping follows groupSameShapes: best first, a
face joins the first group whose first face it agrees with (score difference at most 1 -
agreement, ink aspects within 1 %)."""
import collections
import csv
import json
import sys


def groups(results, pairs, agreement, aspect=0.01):
    leads, key = [], {}
    for r in results:
        name = r["postScriptName"]
        for lead in leads:
            p = pairs.get((lead["postScriptName"], name)) or pairs.get((name, lead["postScriptName"]))
            if p and abs(lead["score"] - r["score"]) <= 1 - agreement and p["aspect"] <= aspect and p["agreement"] >= agreement:
                key[name] = lead["postScriptName"]
                break
        else:
            leads.append(r)
            key[name] = name
    return key


def main():
    run = json.load(open(sys.argv[1]))
    pairs = collections.defaultdict(dict)
    for row in csv.DictReader(open(sys.argv[2]), delimiter="\t"):
        pairs[row["picture"]][(row["a"], row["b"])] = {"agreement": float(row["agreement"]), "aspect": float(row["aspect"])}
    print("%-9s %6s %6s  %s" % ("agreement", "top-1", "gained", "pairs joined (most frequent)"))
    for agreement in (0.90, 0.92, 0.93, 0.94, 0.95, 0.96, 0.97, 0.98, 0.99):
        top1 = gained = 0
        joined = collections.Counter()
        for o in run:
            results = [r for r in o["results"] if r.get("score") is not None][:12]
            if not results:
                continue
            key = groups(results, pairs[o["file"]], agreement)
            for name, lead in key.items():
                if name != lead:
                    joined[(lead, name)] += 1
            first = key[results[0]["postScriptName"]]
            hit = any(r["postScriptName"] == o["truth"] and key[r["postScriptName"]] == first for r in results)
            top1 += hit
            gained += hit and o["rank"] != 1
        print("%-9.2f %6d %6d  %s" % (agreement, top1, gained,
                                        ", ".join("%s+%s" % p for p, _ in joined.most_common(6))))
    print("\nn = %d pictures" % len(run))


if __name__ == "__main__":
    main()
