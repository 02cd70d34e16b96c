#!/usr/bin/env bash
# Loop nests through the whole chain at every switch of the transformations:
# each program is compiled on the host with its C procedures (the expected
# output), passed through loopopt with no switch, -Xturnoff inter, -Xnocopy
# and -Xabort, compiled by palvin and run under qemu; one run per switch at
# -O2 big-endian, and for the random nests the run without a switch also at
# -O0 little-endian (the hand-made ones run at both levels and byte orders
# in the programs suite).
# The switches that change no code (-Xturnoff all, -Xturnoff unroll,
# -Xunrollthreshold 5 and the traces -Xptmain, -Xpiblock, -Xopt, -Xinter,
# -Xregalloc and -Xregshuf)
# must write ucode byte-identical to the run without.
#
#   nests_chain.sh fixed            the hand-made nests (programs/nests.*)
#   nests_chain.sh random SEED...   60 random nests per seed (gen_nests.py)
set -uo pipefail
src=${MIPS_SRC_DIR:?}
bin=${MIPS_BIN_DIR:?}
run=$src/testsupport/binasm/binasm_run.sh
guard=$src/codegen/tests/calls_fixtures/guard.h
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }
top=$PWD
both=""

chain() {  # name: the program NAME.* in the current directory
  local name=$1 what
  cp "$guard" .
  if ! { "$bin/testsupport/ucode/ucasm" "$name.u" "$name.F" && "$bin/testsupport/symtab/mksymt" "$name.sym" "$name.T" &&
         gcc -o host "${name}_driver.c" && ./host > expected.txt; }; then
    bad "$name: fixtures"
    return
  fi
  local -a runs=("plain|" "off|-Xturnoff inter" "nocopy|-Xnocopy" "abort|-Xabort")
  local r tag opts
  for r in "${runs[@]}"; do
    tag=${r%%|*} opts=${r#*|}
    # palvin finds the symbol table by the ucode file's name.
    mkdir -p "$tag" && cp "$name.T" "$tag/"
    # shellcheck disable=SC2086
    if ! "$bin/loopopt/loopopt" $opts "$name.F" "$tag/$name.F" > "$tag.log" 2>&1 || [[ -s $tag.log ]]; then
      bad "$name $tag: loopopt"; head -5 "$tag.log"; continue
    fi
    local levels=("-O2 EB")
    [[ $tag == plain && -n $both ]] && levels+=("-O0 EL")
    local lv
    for lv in "${levels[@]}"; do
      local level=${lv% *} endian=${lv#* } flags=()
      [[ $endian == EL ]] && flags=(-EL)
      what="$name $tag $level $endian"
      if "$bin/codegen/palvin" "${flags[@]}" "$level" -o "$tag$level.G" "$tag/$name.F" > "$tag$level.run" 2>&1 &&
         "$run" "${flags[@]}" -k "k$tag$level$endian" "$tag$level.G" "$name.T" "${name}_driver.c" expected.txt \
           >> "$tag$level.run" 2>&1; then
        ok
      else
        bad "$what"; tail -8 "$tag$level.run"
      fi
    done
  done
  local -a same=("-Xturnoff all" "-Xturnoff unroll" "-Xunrollthreshold 5" -Xptmain -Xpiblock -Xopt -Xinter -Xregalloc
                 -Xregshuf)
  local k=0
  for opts in "${same[@]}"; do
    k=$((k + 1))
    # shellcheck disable=SC2086
    "$bin/loopopt/loopopt" $opts "$name.F" "same$k.F" > "same$k.log" 2>&1
    cmp -s "plain/$name.F" "same$k.F" && ok || bad "$name $opts: ucode differs"
  done
}

case ${1:-fixed} in
  fixed)
    mkdir -p fixed && cd fixed || exit 1
    cp "$src/loopopt/tests/programs/nests".{u,sym} "$src/loopopt/tests/programs/nests"_{driver,ref}.c .
    chain nests
    ;;
  random)
    shift
    both=1
    for seed in "$@"; do
      mkdir -p "$top/r$seed" && cd "$top/r$seed" || exit 1
      python3 "$src/testsupport/doloop/gen_nests.py" . "r$seed" "$seed" 60 || { bad "seed $seed: generator"; continue; }
      before=$fail
      chain "r$seed"
      ((fail > before)) && echo "  (seed $seed: gen_nests.py DIR r$seed $seed 60)"
    done
    ;;
esac
echo "$pass passed, $fail failed"
((fail == 0))
