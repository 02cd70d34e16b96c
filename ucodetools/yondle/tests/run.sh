#!/usr/bin/env bash
# yondle on whole programs, with their symbol tables: every program of the
# suite and calls.u (its byte-order placeholders filled in) integrates what
# the decisions choose, and the output, with and without -noinline, runs
# through palvin and the qemu harness and prints what the driver prints on
# the host, on both byte orders.  None of these programs has a promotable
# formal, so every formal keeps its declared offset (64-bit integers after a
# 4-byte formal included).
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
progs=${MIPS_SRC_DIR:?}/codegen/tests/programs
calls=${MIPS_SRC_DIR}/codegen/tests/calls_fixtures
run=${MIPS_SRC_DIR}/testsupport/binasm/binasm_run.sh
top=$PWD
pass=0
fail=0
check() {
  local what=$1
  shift
  if "$@" > "$top/last.log" 2>&1; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; tail -20 "$top/last.log"; fi
}

# The parameter definitions of a file, one line each, sorted.
pdefs() { "$bin/kimber/kimber" -n "$1" 2>/dev/null | awk '$1 == "PDEF"' | sort; }
same_pdefs() { cmp <(pdefs "$1") <(pdefs "$2"); }
kcalls() { "$bin/kimber/kimber" -n "$1" 2>/dev/null | awk -v k="$2" '$1 == "CUP" && $4 == k' | wc -l; }
runs() {  # OUTPUT palvin-options...
  local f=$1
  shift
  "$bin/codegen/palvin" "$@" -t in.T -o "$f.G" "$f" &&
    "$run" "${endian_flags[@]}" -k "run.${f%.F}" "$f.G" in.T "$driver_name" expected.txt
}

# one NAME UCODE SYM DRIVER ENDIAN
one() {
  local name=$1 u=$2 sym=$3 driver=$4 endian=$5 flags=()
  local -a endian_flags=()
  [[ $endian == EL ]] && flags=(-EL)
  mkdir -p "$top/$name.$endian" && cd "$top/$name.$endian" || return
  cp "$driver" "$calls/guard.h" .
  [[ -f ${driver%_driver.c}_ref.c ]] && cp "${driver%_driver.c}_ref.c" .
  if ! { "$bin/testsupport/ucode/ucasm" "$u" in.F && "$bin/testsupport/symtab/mksymt" "$sym" in.T &&
         gcc -I"$calls" -o host "$(basename "$driver")" && ./host > expected.txt; }; then
    fail=$((fail + 1)); echo "FAIL $name $endian: fixtures"; cd "$top"; return
  fi
  check "$name $endian: yondle" "$bin/ucodetools/yondle/yondle" in.F -t in.T -o out.F
  check "$name $endian: formals keep their offsets" same_pdefs in.F out.F
  check "$name $endian: yondle -noinline" "$bin/ucodetools/yondle/yondle" in.F -t in.T -noinline -o out0.F
  endian_flags=("${flags[@]}")
  driver_name=$(basename "$driver")
  # The byte order matters to the code generator, not to the integrator:
  # the levels are shared out between the byte orders, so each level runs
  # once, and the big-endian runs also take the other options.  YONDLE_ALL=1
  # runs every level and option on both byte orders.
  local levels=(1 3)
  [[ $endian == EB || ${YONDLE_ALL:-0} == 1 ]] && levels=(0 1 2 3 4)
  [[ $endian == EB && ${YONDLE_ALL:-0} != 1 ]] && levels=(0 2 4)
  for level in "${levels[@]}"; do check "$name $endian: runs at -O$level" runs out.F "${flags[@]}" -O$level; done
  if [[ $endian == EB || ${YONDLE_ALL:-0} == 1 ]]; then
    check "$name $endian: runs with -g1" runs out.F "${flags[@]}" -O2 -g1
    check "$name $endian: runs with -L" runs out.F "${flags[@]}" -O2 -L
  fi
  check "$name $endian: -noinline output runs" runs out0.F "${flags[@]}" -O2
  # reverse's only call, to my_strlen, is integrated; -noinline keeps it.
  if [[ $name == strings ]]; then
    check "strings $endian: my_strlen integrated" test "$(kcalls out.F 10)" = 0
    check "strings $endian: -noinline keeps the call" test "$(kcalls out0.F 10)" = 1
  fi
  cd "$top"
}

for endian in EB EL; do
  for u in "$progs"/*.u; do
    n=$(basename "$u" .u)
    one "$n" "$u" "$progs/$n.sym" "$progs/${n}_driver.c" "$endian"
  done
  if [[ $endian == EB ]]; then
    sed 's/@C0@/3/g; s/@S1@/6/g; s/@C2@/11/g; s/@S3@/14/g' "$calls/calls.u" > calls_$endian.u
  else
    sed 's/@C0@/0/g; s/@S1@/4/g; s/@C2@/8/g; s/@S3@/12/g' "$calls/calls.u" > calls_$endian.u
  fi
  one calls "$top/calls_$endian.u" "$calls/calls.sym" "$calls/calls_driver.c" "$endian"
done
echo "$pass passed, $fail failed"
((fail == 0))
