#!/bin/bash
# check_seed.sh SEED OUTDIR [GENERATOR OPTIONS...]
# Makes the random program of SEED as a case folder OUTDIR/SEED (prog.u,
# prog.sym, prog.c), computes its expected output on the host (gcc -fwrapv)
# and runs it through testsupport/ucrun/run_case.sh in every mode.  Prints
# one line: "SEED ok" or "SEED FAIL <signature>", where the signature names
# each failing mode and how it failed ("-O2=wrong", "plain=palvin:<first
# message line>", "loopopt=loopopt", "-O0=qemu"), separated by blanks.  The
# case folder is kept (with run.log) only when the seed fails, or always with
# KEEP=1.  The tools come from the environment as run_case.sh takes them;
# MODES (blank-separated) limits the modes.
set -u
seed=$1 out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
dir=$out/$seed
rm -rf "$dir"
mkdir -p "$dir"
if ! python3 "$here/randprog.py" --seed "$seed" --out "$dir" "$@" > "$dir/gen.log" 2>&1; then
  echo "$seed FAIL generator"
  exit 1
fi
if ! gcc -std=c99 -O0 -fwrapv -DHOST -w -o "$dir/host" "$dir/prog.c" > "$dir/gcc.log" 2>&1 ||
   ! timeout 10 "$dir/host" > "$dir/expect.stdout"; then
  echo "$seed FAIL host-c"
  exit 1
fi
rm -f "$dir/host"
# shellcheck disable=SC2086
bash "$here/../ucrun/run_case.sh" "$dir" ${MODES:-} > "$dir/run.log" 2>&1
st=$?
if [[ $st == 0 ]]; then
  echo "$seed ok"
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$dir"
  exit 0
fi
sig=$(python3 "$here/signature.py" < "$dir/run.log")
echo "$seed FAIL $sig"
exit 1
