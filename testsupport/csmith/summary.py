#!/usr/bin/env python3
"""summary: the table and the failure classes of a csmith campaign, from the
cell lines check_seed.sh prints (the campaign's results file).

    summary.py [--seeds N] [--strict] RESULTS

The table has a row per level and link kind and a column group per byte
order: cells that agree, are refused, are WRONG.  Then each class, refused
ones and WRONG ones apart, with its count, the cells (level kind order) it
shows in and its first N seeds (default 10).  Exit status 0 when every
counted cell agrees and, with --strict, no seed or cell was skipped."""
import argparse
import collections
import sys

LEVELS = ["O0", "O1", "O2", "O3", "Os"]
KINDS = ["exe", "so"]
ORDERS = ["eb", "el"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--seeds", type=int, default=10)
    ap.add_argument("--strict", action="store_true")
    a = ap.parse_args()
    table = collections.Counter()
    classes = collections.defaultdict(list)  # (result, class) -> [(seed, level, kind, order)]
    message = {}
    seeds, skipped = set(), collections.Counter()
    with open(a.results, errors="replace") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if len(p) < 5:
                continue
            seed, level, kind, order, res = p[:5]
            if res == "skip":
                skipped[p[5] if len(p) > 5 else "?"] += 1
                continue
            seeds.add(seed)
            if res not in ("agree", "refused", "WRONG"):
                res, p = "WRONG", p[:5] + ["tester: " + res, ""]
            table[(level, kind, order, res)] += 1
            if res != "agree":
                cls = p[5] if len(p) > 5 else "?"
                classes[(res, cls)].append((int(seed) if seed.isdigit() else seed, level, kind, order))
                message.setdefault((res, cls), p[6] if len(p) > 6 else "")
    n_skip = sum(skipped.values())
    print(f"csmith: {len(seeds)} seeds counted, {n_skip} skipped")
    for why, n in skipped.most_common(6):
        print(f"  skipped {n}: {why}")
    print()
    head = f"{'level':6} {'kind':4}"
    for o in ORDERS:
        head += f" | {o + ' agree':>9} {'refused':>7} {'WRONG':>6}"
    print(head)
    tot = collections.Counter()
    for l in LEVELS:
        for k in KINDS:
            row = f"-{l:5} {k:4}"
            for o in ORDERS:
                c = [table[(l, k, o, r)] for r in ("agree", "refused", "WRONG")]
                for r, n in zip(("agree", "refused", "WRONG"), c):
                    tot[r] += n
                row += f" | {c[0]:9} {c[1]:7} {c[2]:6}"
            print(row)
    print(f"total: {tot['agree']} agree, {tot['refused']} refused, {tot['WRONG']} WRONG")
    for res in ("WRONG", "refused"):
        ks = sorted((k for k in classes if k[0] == res), key=lambda k: -len(classes[k]))
        if not ks:
            continue
        print(f"\n{res} classes:")
        for k in ks:
            cells = classes[k]
            where = collections.Counter(f"-{l} {kd} {o}" for _, l, kd, o in cells)
            sds = sorted({s for s, *_ in cells}, key=lambda s: (isinstance(s, str), s))
            print(f"  {len(cells)} cells, {len(sds)} seeds: {k[1]}")
            print(f"    e.g. {message[k][:160]}")
            print(f"    cells: " + ", ".join(f"{w} x{n}" for w, n in where.most_common()))
            print(f"    seeds: " + " ".join(map(str, sds[:a.seeds])) + (" ..." if len(sds) > a.seeds else ""))
    bad = tot["refused"] + tot["WRONG"] + (n_skip if a.strict else 0)
    if not seeds:
        print("no seed counted")
        bad += 1
    sys.exit(0 if bad == 0 else 1)


if __name__ == "__main__":
    main()
