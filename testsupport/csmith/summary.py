#!/usr/bin/env python3
"""summary: the table and the failure classes of a csmith campaign, from the
cell lines check_seed.sh prints (the campaign's results file).

    summary.py [--seeds N] [--strict] RESULTS

The table has a row per level and link kind (the kinds and levels that
cells were run in) and a column group per byte order: cells that agree, are
refused, are WRONG; cells built with extra flags (a line's eighth field,
-march=ISA among them for another ISA) get rows of their own per set of
flags.  A refusal by ISA (cell.sh: a dynamic link of an object past MIPS I,
class "by ISA: ...") is right, not a failure: where there are such cells
they have a column of their own ("by ISA") and the refused column counts
the others.  Then each class, refused ones and WRONG ones apart, with its
count, the cells (level kind order [flags]) it shows in and its first N
seeds (default 10) per set of flags.  Exit status 0 when every counted cell
agrees or is refused by ISA and, with --strict, no seed or cell was
skipped."""
import argparse
import collections
import sys

LEVELS = ["O0", "O1", "O2", "O3", "Os"]
KINDS = ["exe", "so", "static", "r"]
ORDERS = ["eb", "el"]
RESULTS = ("agree", "refused", "WRONG")
BY_ISA = "by ISA"  # a refusal whose class starts so is right (cell.sh)


def seed_key(s):
    """csmith's seeds by number, then atomics programs (aN) by number."""
    if isinstance(s, int):
        return (0, s, "")
    return (1, int(s[1:]) if s[1:].isdigit() else 0, s)


def table(counts, variants, seen):
    """Prints the table, with a column of flags when there are other sets
    of flags than the default, and one of refusals by ISA when there are
    any; returns the totals per set of flags."""
    width = max(len(v) for v in variants) if variants != [""] else 0
    width = width and max(width, len("(none)"))
    isa = any(k[4] == BY_ISA and n for k, n in counts.items())
    head = f"{'flags':{width}} " if width else ""
    head += f"{'level':6} {'kind':6}"
    for o in ORDERS:
        head += f" | {o + ' agree':>9}" + (f" {'by ISA':>6}" if isa else "") + f" {'refused':>7} {'WRONG':>6}"
    print(head)
    tots = {}
    for v in variants:
        tots[v] = row_group(counts, v, width, isa, seen[v])
    return tots


def row_group(counts, flags, width, isa, seen):
    """The rows of one set of flags: its levels and kinds that cells ran in
    (exe and so where none did), in the usual order."""
    tot = collections.Counter()
    kinds = [k for k in KINDS if k in seen["kinds"]] or ["exe", "so"]
    levels = [l for l in LEVELS if l in seen["levels"]] or LEVELS[:5]
    cols = ("agree", BY_ISA, "refused", "WRONG") if isa else RESULTS
    for l in levels:
        for k in kinds:
            row = f"{flags or '(none)':{width}} " if width else ""
            row += f"-{l:5} {k:6}"
            for o in ORDERS:
                c = [counts[(flags, l, k, o, r)] for r in cols]
                for r, n in zip(cols, c):
                    tot[r] += n
                row += f" | {c[0]:9}" + "".join(f" {n:{w}}" for n, w in zip(c[1:], (6, 7, 6) if isa else (7, 6)))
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
    seen = collections.defaultdict(lambda: {"kinds": set(), "levels": set()})  # flags -> what ran
    with open(a.results, errors="replace") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if len(p) < 5:
                continue
            seed, level, kind, order, res = p[:5]
            flags = p[7] if len(p) > 7 else ""
            if level not in LEVELS and level != "-":
                LEVELS.append(level)  # -Og, -Ofast ... after the usual ones
            if kind not in KINDS and kind != "-":
                KINDS.append(kind)
            variants.setdefault(flags, None)
            if res == "skip":
                skipped[flags][p[5] if len(p) > 5 else "?"] += 1
                continue
            seeds[flags].add(seed)
            seen[flags]["kinds"].add(kind)
            seen[flags]["levels"].add(level)
            if res not in RESULTS:
                res, p = "WRONG", p[:5] + ["tester: " + res, ""]
            if res == "refused" and len(p) > 5 and p[5].startswith(BY_ISA):
                res = BY_ISA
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
    tots = table(counts, used, seen)
    tot = sum(tots.values(), collections.Counter())

    def totals(t):
        isa = f"{t[BY_ISA]} refused by ISA (right), " if t[BY_ISA] else ""
        return f"{t['agree']} agree, {isa}{t['refused']} refused, {t['WRONG']} WRONG"

    if used != [""]:
        print()
        for v in used:
            print(f"{v or '(none)':{max(map(len, used + ['(none)']))}}  {totals(tots[v])}")
    print(f"total: {totals(tot)}")
    for res in ("WRONG", "refused", BY_ISA):
        ks = sorted((k for k in classes if k[0] == res), key=lambda k: -len(classes[k]))
        if not ks:
            continue
        print(f"\n{'refused by ISA (right)' if res == BY_ISA else res} classes:")
        for k in ks:
            cells = classes[k]
            where = collections.Counter(f"-{l} {kd} {o}" + (f" [{fl}]" if fl else "") for _, l, kd, o, fl in cells)
            nseeds = len({(s, fl) for s, *_, fl in cells})
            print(f"  {len(cells)} cells, {nseeds} seeds: {k[1]}")
            print(f"    e.g. {message[k][:160]}")
            print(f"    cells: " + ", ".join(f"{w} x{n}" for w, n in where.most_common()))
            for v in used:
                sds = sorted({s for s, *_, fl in cells if fl == v}, key=seed_key)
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
