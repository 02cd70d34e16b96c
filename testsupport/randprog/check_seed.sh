#!/bin/bash
# check_seed.sh SEED OUTDIR [GENERATOR OPTIONS...]
# Makes the random program of SEED as a case folder OUTDIR/SEED (prog.u,
# prog.sym, prog.c), computes its expected output on the host (gcc -fwrapv,
# floating point without contraction or excess precision) and runs it
# through testsupport/ucrun/run_case.sh in every mode (MODES, default the
# four palvin and loopopt modes and the two yondle modes; the word
# "options" in MODES stands for the modes of the options, below).  Prints
# one line: "SEED ok" (or "SEED ok pipelined" when in a swp mode of
# run_case.sh the assembler's -noswpipe changed the program's text) or
# "SEED FAIL <signature>", where the signature names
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
# MODES=options: every option of palvin and ostrel that changes the code
# (see the README); palvin -O1 is its default and ostrel's -nopool and -xbb
# leave the text as it is, so they have no mode.
options="-L -O2,-L swp:-O3/-O3 -O3,-notailopt/-O3 -trapuv -nooffsetopt -rege,2,-regr,2 -regr,0,-fregr,0"
options+=" -freg,3 -rega,2,-frega,1 -FP plain/-O3 plain/-oldreorg -O2/-oldreorg -O3/-O3,-oldreorg"
options+=" plain/-O2,-nopeep plain/-O2,-nosymregs swp:plain/-O2"
modes=${MODES:-plain -O0 -O2 loopopt yondle yondle-all}
modes=${modes//options/$options}
# shellcheck disable=SC2086
bash "$here/../ucrun/run_case.sh" "$dir" $modes > "$dir/run.log" 2>&1
st=$?
if [[ $st == 0 ]]; then
  # "pipelined": in some swp mode -noswpipe changed the text.
  if grep -q '^SWP .*: pipelined$' "$dir/run.log"; then echo "$seed ok pipelined"; else echo "$seed ok"; fi
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$dir"
  exit 0
fi
sig=$(python3 "$here/signature.py" < "$dir/run.log")
echo "$seed FAIL $sig"
exit 1
