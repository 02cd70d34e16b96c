#!/usr/bin/env python3
"""reduce: makes the random program of a failing seed small while it fails
the same way (the same modes failing the same way, as check_seed.sh's
signature says), then writes the reduced case folder.

    reduce.py SEED OUTDIR [--signature SIG] [--jobs N] [--resume REDUCE.TXT]

It leaves out statements (halves of the list, then quarters, ..., then one
at a time, as long as anything goes), then replaces expressions by 0 the
same way, then replaces expressions by their first operand, and goes round
again while a round takes anything away (at most
four rounds).  --resume starts from the drops, zaps and lifts of an earlier
reduce.txt of the same seed.  The tools come from
the environment as testsupport/ucrun/run_case.sh takes them; MODES and
RANDPROG_OPTS (the generator options the seed failed with) pass on to
check_seed.sh.  OUTDIR gets
prog.u, prog.sym, prog.c, expect.stdout, run.log and reduce.txt (the seed,
the drops, zaps and lifts, the signature)."""
import argparse
import concurrent.futures
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


class Tester:
    def __init__(self, seed, work, jobs):
        self.seed, self.work, self.jobs = seed, work, jobs
        self.n = 0
        self.tests = 0

    def run(self, drop, zap, lift=(), keep=False):
        self.n += 1
        self.tests += 1
        out = os.path.join(self.work, f"t{self.n}")
        args = ["bash", os.path.join(HERE, "check_seed.sh"), str(self.seed), out]
        if drop:
            args += ["--drop", ",".join(map(str, sorted(drop)))]
        if zap:
            args += ["--zap", ",".join(map(str, sorted(zap)))]
        if lift:
            args += ["--lift", ",".join(map(str, sorted(lift)))]
        env = dict(os.environ, KEEP="1" if keep else "0")
        p = subprocess.run(args, capture_output=True, text=True, env=env)
        line = p.stdout.strip().splitlines()[-1] if p.stdout.strip() else ""
        parts = line.split(" ", 2)
        sig = parts[2] if len(parts) == 3 and parts[1] == "FAIL" else "ok"
        if not keep:
            shutil.rmtree(out, ignore_errors=True)
        return sig, os.path.join(out, str(self.seed))


def listing(seed):
    # The ids of the program the seed makes with the campaign's options.
    opts = shlex.split(os.environ.get("RANDPROG_OPTS", ""))
    p = subprocess.run([sys.executable, os.path.join(HERE, "randprog.py"), "--seed", str(seed)] + opts + ["--list"],
                       capture_output=True, text=True, check=True)
    st, ex, lx = [], [], []
    for line in p.stdout.splitlines():
        kind, i = line.split()
        {"s": st, "e": ex, "l": lx}[kind].append(int(i))
    return st, ex, lx


def shrink(t, target, items, cut, which, log):
    """Greedy chunked removal over items: statement ids to drop, expression
    ids to zap or to lift (cut maps each of the three to its set)."""
    live = [i for i in items if i not in cut[which]]
    chunk = max(1, len(live) // 2)
    while live:
        k = 0
        progress = False
        # Try the chunks of this size, several at once.
        while k < len(live):
            batch = []
            for j in range(t.jobs):
                lo = k + j * chunk
                if lo >= len(live):
                    break
                batch.append(live[lo:lo + chunk])

            def attempt(part):
                c = {w: set(v) for w, v in cut.items()}
                c[which].update(part)
                return part, t.run(c["drop"], c["zap"], c["lift"])[0]
            with concurrent.futures.ThreadPoolExecutor(max_workers=t.jobs) as ex:
                results = list(ex.map(attempt, batch))
            took = None
            for part, sig in results:
                if sig == target:
                    took = part
                    break
            if took:
                cut[which].update(took)
                live = [i for i in live if i not in took]
                progress = True
                log(f"{which} {len(took)} -> {len(live)} left")
                # Stay at the same position: the list shifted.
            else:
                k += chunk * len(batch)
        if not progress:
            if chunk == 1:
                break
            chunk //= 2
        chunk = min(chunk, max(1, len(live)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("seed", type=int)
    ap.add_argument("outdir")
    ap.add_argument("--signature")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--resume", help="an earlier reduce.txt of the seed to start from")
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix=f"reduce{a.seed}.")
    t = Tester(a.seed, work, a.jobs)
    log = lambda m: print(f"reduce {a.seed}: {m}", file=sys.stderr, flush=True)
    target = a.signature or t.run(set(), set())[0]
    if target == "ok":
        sys.exit(f"reduce: seed {a.seed} does not fail")
    log(f"target {target}")
    st, ex, lx = listing(a.seed)
    cut = {"drop": set(), "zap": set(), "lift": set()}
    if a.resume:
        # Go on from an earlier reduction's drops, zaps and lifts.
        for line in open(a.resume):
            f = line.split()
            if len(f) == 2 and f[0] in cut:
                cut[f[0]].update(int(x) for x in f[1].split(","))
        if t.run(cut["drop"], cut["zap"], cut["lift"])[0] != target:
            sys.exit(f"reduce: the cuts of {a.resume} do not fail as {target}")
    # Statements, then expressions to 0, then expressions to their first
    # operand, as long as a round takes anything away (a zap can free a
    # statement to go and the other way round).
    for _ in range(4):
        before = sum(len(v) for v in cut.values())
        shrink(t, target, st, cut, "drop", log)
        shrink(t, target, ex, cut, "zap", log)
        shrink(t, target, [i for i in lx if i not in cut["zap"]], cut, "lift", log)
        if sum(len(v) for v in cut.values()) == before:
            break
    sig, folder = t.run(cut["drop"], cut["zap"], cut["lift"], keep=True)
    if sig != target:
        sys.exit(f"reduce: the reduced program fails as {sig}, not {target}")
    os.makedirs(a.outdir, exist_ok=True)
    for f in ("prog.u", "prog.sym", "prog.c", "expect.stdout", "run.log"):
        shutil.copy(os.path.join(folder, f), os.path.join(a.outdir, f))
    with open(os.path.join(a.outdir, "reduce.txt"), "w") as f:
        f.write(f"seed {a.seed}\n")
        for w in ("drop", "zap", "lift"):
            f.write(f"{w} {','.join(map(str, sorted(cut[w])))}\n")
        f.write(f"signature {target}\n")
        f.write(f"tests {t.tests}\n")
    shutil.rmtree(work, ignore_errors=True)
    log(f"done after {t.tests} runs: {sum(1 for _ in open(os.path.join(a.outdir, 'prog.u')))} ucode lines")


if __name__ == "__main__":
    main()
