#!/bin/bash
# check_seed.sh SEED OUTDIR [GENERATOR OPTIONS...]
# Makes the random program of SEED as a case folder OUTDIR/SEED (prog.u,
# prog.sym, prog.c), computes its expected output on the host (gcc -fwrapv,
# floating point without contraction or excess precision) and runs it
# through testsupport/ucrun/run_case.sh in every mode (MODES, default the
# four palvin and loopopt modes and the two yondle modes).  Prints
# one line: "SEED ok" or "SEED FAIL <signature>", where the signature names
# each failing mode and how it failed ("-O2=wrong", "plain=palvin:<first
# message line>", "loopopt=loopopt", "-O0=qemu"), separated by blanks.  The
# case folder is kept (with run.log) only when the seed fails, or always with
# KEEP=1.  The tools come from the environment as run_case.sh takes them;
# MODES (blank-separated) limits the modes; RANDPROG_OPTS are more generator
# options (e.g. "--float heavy"), placed before the ones given here.
set -u
seed=$1 out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
dir=$out/$seed
rm -rf "$dir"
mkdir -p "$dir"
# shellcheck disable=SC2086
if ! python3 "$here/randprog.py" --seed "$seed" --out "$dir" ${RANDPROG_OPTS:-} "$@" > "$dir/gen.log" 2>&1; then
  echo "$seed FAIL generator"
  exit 1
fi
# Each floating operation rounds once, in its own precision, as on the
# target: no contraction into fused multiply-adds, no wider evaluation.
if ! gcc -std=c99 -O0 -fwrapv -ffp-contract=off -fexcess-precision=standard -DHOST -w \
       -o "$dir/host" "$dir/prog.c" -lm > "$dir/gcc.log" 2>&1 ||
   ! timeout 10 "$dir/host" > "$dir/expect.stdout"; then
  echo "$seed FAIL host-c"
  exit 1
fi
rm -f "$dir/host"
# shellcheck disable=SC2086
bash "$here/../ucrun/run_case.sh" "$dir" ${MODES:-plain -O0 -O2 loopopt yondle yondle-all} > "$dir/run.log" 2>&1
st=$?
if [[ $st == 0 ]]; then
  echo "$seed ok"
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$dir"
  exit 0
fi
sig=$(python3 "$here/signature.py" < "$dir/run.log")
echo "$seed FAIL $sig"
exit 1
