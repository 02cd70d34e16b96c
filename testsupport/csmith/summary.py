#!/usr/bin/env python3
"""summary: the table and the failure classes of a csmith campaign, from the
cell lines check_seed.sh prints (the campaign's results file).

    summary.py [--seeds N] [--strict] RESULTS

The table has a row per level and link kind and a column group per byte
order: cells that agree, are refused, are WRONG; cells built with extra
flags (a line's eighth field) get a table of their own per set of flags.
Then each class, refused ones and WRONG ones apart, with its count, the
cells (level kind order [flags]) it shows in and its first N seeds (default
10) per set of flags.  Exit status 0 when every counted cell agrees and,
with --strict, no seed or cell was skipped."""
import argparse
import collections
import sys

LEVELS = ["O0", "O1", "O2", "O3", "Os"]
KINDS = ["exe", "so"]
ORDERS = ["eb", "el"]
RESULTS = ("agree", "refused", "WRONG")


def table(counts, variants):
    """Prints the table, with a column of flags when there are other sets
    of flags than the default; returns the totals per set of flags."""
    width = max(len(v) for v in variants) if variants != [""] else 0
    width = width and max(width, len("(none)"))
    head = f"{'flags':{width}} " if width else ""
    head += f"{'level':6} {'kind':4}"
    for o in ORDERS:
        head += f" | {o + ' agree':>9} {'refused':>7} {'WRONG':>6}"
    print(head)
    tots = {}
    for v in variants:
        tots[v] = row_group(counts, v, width)
    return tots


def row_group(counts, flags, width):
    tot = collections.Counter()
    for l in LEVELS:
        for k in KINDS:
            row = f"{flags or '(none)':{width}} " if width else ""
            row += f"-{l:5} {k:4}"
            for o in ORDERS:
                c = [counts[(flags, l, k, o, r)] for r in RESULTS]
                for r, n in zip(RESULTS, c):
                    tot[r] += n
                row += f" | {c[0]:9} {c[1]:7} {c[2]:6}"
            print(row)
    return tot


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--seeds", type=int, default=10)
    ap.add_argument("--strict", action="store_true")
    a = ap.parse_args()
    counts = collections.Counter()
    classes = collections.defaultdict(list)  # (result, class) -> [(seed, level, kind, order, flags)]
    message = {}
    seeds = collections.defaultdict(set)  # flags -> seeds counted
    skipped = collections.defaultdict(collections.Counter)  # flags -> why -> seeds
    variants = {"": None}  # the default first
    with open(a.results, errors="replace") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if len(p) < 5:
                continue
            seed, level, kind, order, res = p[:5]
            flags = p[7] if len(p) > 7 else ""
            if level not in LEVELS and level != "-":
                LEVELS.append(level)  # -Og, -Ofast ... after the usual ones
            variants.setdefault(flags, None)
            if res == "skip":
                skipped[flags][p[5] if len(p) > 5 else "?"] += 1
                continue
            seeds[flags].add(seed)
            if res not in RESULTS:
                res, p = "WRONG", p[:5] + ["tester: " + res, ""]
            counts[(flags, level, kind, order, res)] += 1
            if res != "agree":
                cls = p[5] if len(p) > 5 else "?"
                classes[(res, cls)].append((int(seed) if seed.isdigit() else seed, level, kind, order, flags))
                message.setdefault((res, cls), p[6] if len(p) > 6 else "")
    used = sorted((v for v in variants if seeds[v] or skipped[v]), key=lambda v: (v != "", v)) or [""]
    n_skip = sum(sum(c.values()) for c in skipped.values())
    if used == [""]:
        print(f"csmith: {len(seeds[''])} seeds counted, {n_skip} skipped")
        for why, n in skipped[""].most_common(6):
            print(f"  skipped {n}: {why}")
    else:
        print(f"csmith: {sum(len(seeds[v]) for v in used)} seeds counted, {n_skip} skipped "
              f"over {len(used)} sets of flags")
        for v in used:
            print(f"  {v or '(none)'}: {len(seeds[v])} seeds counted, {sum(skipped[v].values())} skipped" +
                  "".join(f"; {n}: {why}" for why, n in skipped[v].most_common(3)))
    print()
    tots = table(counts, used)
    tot = sum(tots.values(), collections.Counter())
    if used != [""]:
        print()
        for v in used:
            t = tots[v]
            print(f"{v or '(none)':{max(map(len, used + ['(none)']))}}  {t['agree']} agree, "
                  f"{t['refused']} refused, {t['WRONG']} WRONG")
    print(f"total: {tot['agree']} agree, {tot['refused']} refused, {tot['WRONG']} WRONG")
    for res in ("WRONG", "refused"):
        ks = sorted((k for k in classes if k[0] == res), key=lambda k: -len(classes[k]))
        if not ks:
            continue
        print(f"\n{res} classes:")
        for k in ks:
            cells = classes[k]
            where = collections.Counter(f"-{l} {kd} {o}" + (f" [{fl}]" if fl else "") for _, l, kd, o, fl in cells)
            nseeds = len({(s, fl) for s, *_, fl in cells})
            print(f"  {len(cells)} cells, {nseeds} seeds: {k[1]}")
            print(f"    e.g. {message[k][:160]}")
            print(f"    cells: " + ", ".join(f"{w} x{n}" for w, n in where.most_common()))
            for v in used:
                sds = sorted({s for s, *_, fl in cells if fl == v}, key=lambda s: (isinstance(s, str), s))
                if not sds:
                    continue
                label = "seeds" if used == [""] else f"seeds [{v or '(none)'}]"
                print(f"    {label}: " + " ".join(map(str, sds[:a.seeds])) + (" ..." if len(sds) > a.seeds else ""))
    bad = tot["refused"] + tot["WRONG"] + (n_skip if a.strict else 0)
    if not any(seeds.values()):
        print("no seed counted")
        bad += 1
    sys.exit(0 if bad == 0 else 1)


if __name__ == "__main__":
    main()
