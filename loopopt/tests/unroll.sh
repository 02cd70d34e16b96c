#!/usr/bin/env bash
# The unroller, which no pass of loopopt calls, through its test entry
# (loopopt_unroll: the program's cycle, then the unroller on every nest) on
# programs/unroll.u.  Each output goes through palvin and qemu against the
# host's C (every procedure called with N = 0 to 9); the loop structure is
# read through kimber against what was worked out by hand.
set -uo pipefail
src=${MIPS_SRC_DIR:?}
bin=${MIPS_BIN_DIR:?}
run=$src/testsupport/binasm/binasm_run.sh
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

cp "$src/loopopt/tests/programs/unroll".{u,sym} "$src/loopopt/tests/programs/unroll"_{driver,ref}.c \
   "$src/codegen/tests/calls_fixtures/guard.h" .
"$bin/testsupport/ucode/ucasm" unroll.u unroll.F && "$bin/testsupport/symtab/mksymt" unroll.sym unroll.T &&
  gcc -o host unroll_driver.c && ./host > expected.txt || { echo "fixtures"; exit 1; }

for mode in "factor 4" "factor 0" basic distance; do
  tag=${mode// /_}
  mkdir -p "$tag" && cp unroll.T "$tag/"
  # shellcheck disable=SC2086
  if "$bin/loopopt/tests/loopopt_unroll" $mode unroll.F "$tag/unroll.F" > "$tag.log" 2>&1 && [[ ! -s $tag.log ]] &&
     "$bin/codegen/palvin" -O2 -o "$tag.G" "$tag/unroll.F" > "$tag.run" 2>&1 &&
     "$run" -k "k$tag" "$tag.G" unroll.T unroll_driver.c expected.txt >> "$tag.run" 2>&1; then ok
  else bad "$mode"; tail -5 "$tag.log" "$tag.run"; fi
  "$bin/kimber/kimber" -n "$tag/unroll.F" 2> /dev/null | awk -v t="$tag" '/^ ENT /{n=$4} n{print > (n "." t)}'
done
loops() { grep -c '^ LBGN' "$1"; }
flat() { tr -s ' \n' ' ' < "$1"; }

# By 4 (the index temporary T is M -8; labels of the new loops from 101).
# DO I = 1, 10: the old loop stays as a pre-loop of 10 mod 4 = 2
# iterations, marked in its LBDY like the new loop, which runs from T < 11
# while T stepped by 4 is not 11.
[[ $(loops 80.factor_4) == 2 && $(grep -c '^ LBDY 1' 80.factor_4) == 2 ]] && ok || bad "10 by 4: loops"
flat 80.factor_4 | grep -q " LDC J 4 10 LDC J 4 4 MOD J STR J M 80 -12 4 LDC J 4 1 LOD J M 80 -12 4 ADD J STR J M 80 -16 4" &&
  ok || bad "10 by 4: remainder R and bound U2 = 1 + R"
flat 80.factor_4 | grep -q " LOD J M 80 -16 4 LDC J 4 1 LDC J 4 1 ADD J LES J TJP L103 0 LBDY 1 " && ok || bad "10 by 4: pre-loop skip"
flat 80.factor_4 | grep -q " LTRM LOD J M 80 -8 4 LDC J 4 1 ADD J STR J M 80 -8 4 LOD J M 80 -8 4 LOD J M 80 -16 4 NEQ J TJP" &&
  ok || bad "10 by 4: pre-loop ends at U2"
flat 80.factor_4 | grep -q " LEND L103 LAB 0 0 LBGN 1 LOD J M 80 -8 4 LDC J 4 11 LES J FJP L101 0 LBDY 1 L102 LAB 0 0 " &&
  ok || bad "10 by 4: new loop head"
flat 80.factor_4 | grep -q " LTRM LOD J M 80 -8 4 LDC J 4 4 ADD J STR J M 80 -8 4 LOD J M 80 -8 4 LDC J 4 11 EQU J FJP L102 0 LEND L101 LAB 0 0 " &&
  ok || bad "10 by 4: new loop trailer"
# Copy 2 reads 2 + T, in its store's subscript, its load's and its value.
[[ $(flat 80.factor_4 | grep -o "LDC J 4 2 LOD J M 80 -8 4 ADD J" | wc -l) == 3 ]] && ok || bad "copy 2 does not read 2 + T"
# DO I = 1, 8: no remainder, the old loop is gone; the new one starts by
# T = 1.  DO I = 1, 9: one iteration left, straight-line code before it.
[[ $(loops 81.factor_4) == 1 ]] && flat 81.factor_4 | grep -q " LBGN 1 LDC J 4 1 STR J M 81 -8 4 LOD J M 81 -8 4 LDC J 4 9 LES J FJP" &&
  ok || bad "8 by 4"
[[ $(loops 82.factor_4) == 1 && $(grep -c ILOD 82.factor_4) == 5 ]] &&
  flat 82.factor_4 | grep -q " DEF M 8 LDC J 4 1 STR J M 82 -8 4 L[0-9]* LAB 0 0 LOD A P 82 0 4" && ok || bad "9 by 4"
# DO I = 1, N: the remainder of the count and U2; the zero-trip test of the
# header skips both to the exit label in the trailer, before the new loop.
[[ $(loops 83.factor_4) == 2 ]] && flat 83.factor_4 | grep -q " MOD J STR J M 83 -16 4 LDC J 4 1 LOD J M 83 -16 4 ADD J STR J M 83 -20 4" &&
  ok || bad "N by 4"
# Factor 0: 180 / 40 is 4, 180 / 50 is 3.
[[ $(loops 84.factor_0) == 2 && $(loops 85.factor_0) == 1 ]] &&
  ok || bad "threshold: $(loops 84.factor_0) $(loops 85.factor_0)"
# pt_basic_unroll takes the innermost loops by the threshold: both loops
# of 40 statement numbers or fewer, not that of 50.
[[ $(loops 80.basic) == 2 && $(loops 84.basic) == 2 && $(loops 85.basic) == 1 ]] && ok || bad "basic"
# By dependence distance: only A(I+2) = A(I) + 1 (distance 2), by 3; the new
# loop is allocated: its body reads no element.
[[ $(loops 86.distance) == 2 && $(loops 80.distance) == 1 && $(loops 85.distance) == 1 ]] && ok || bad "distance: loops"
[[ $(awk '/LBDY/{k++} k==2' 86.distance | sed '/LTRM/q' | grep -c ILOD) == 0 ]] &&
  flat 86.distance | grep -q " LDC J 4 3 ADD J STR J M 86 -12 4" && ok || bad "distance: new loop"
# The trace of -Xunroll names each loop unrolled.
"$bin/loopopt/tests/loopopt_unroll" basic -Xunroll unroll.F /dev/null > trace.log 2>&1
grep -q "^Unrolling loop : 0$" trace.log && grep -q "^Copied statement : " trace.log && ok || bad "-Xunroll trace"

echo "$pass passed, $fail failed"
((fail == 0))
