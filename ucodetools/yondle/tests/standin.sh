#!/usr/bin/env bash
# yondle on whole programs: the output of every program of the suite and
# of calls.u (its byte-order placeholders filled in) holds the input's
# records outside the procedures in their order and each procedure whole
# (the procedures in postorder), with and without -noinline; and palvin plus
# the qemu harness on the output prints what the driver prints on the host,
# on both byte orders.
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

# The records outside procedures, numbered in order, and each procedure as
# one line, sorted: equal for two files when they differ only in the order
# of their procedures.
shape() {
  "$bin/kimber/kimber" -n "$1" 2>/dev/null |
    awk '$1 == "ENT" { inp = 1; ch = $0; next }
         inp { ch = ch "|" $0; if ($1 == "END") { print "P " ch; inp = 0 }; next }
         { print "G " (++n) " " $0 }' | sort
}
same_shape() { cmp <(shape "$1") <(shape "$2"); }

# one NAME UCODE SYM DRIVER ENDIAN
one() {
  local name=$1 u=$2 sym=$3 driver=$4 endian=$5 flags=()
  [[ $endian == EL ]] && flags=(-EL)
  mkdir -p "$top/$name.$endian" && cd "$top/$name.$endian" || return
  cp "$driver" "$calls/guard.h" .
  [[ -f ${driver%_driver.c}_ref.c ]] && cp "${driver%_driver.c}_ref.c" .
  if ! { "$bin/testsupport/ucode/ucasm" "$u" in.F && "$bin/testsupport/symtab/mksymt" "$sym" in.T &&
         gcc -I"$calls" -o host "$(basename "$driver")" && ./host > expected.txt; }; then
    fail=$((fail + 1)); echo "FAIL $name $endian: fixtures"; cd "$top"; return
  fi
  check "$name $endian: yondle" "$bin/ucodetools/yondle/yondle" in.F -t in.T -o out.F
  check "$name $endian: output holds the input's records" same_shape in.F out.F
  check "$name $endian: yondle -noinline" "$bin/ucodetools/yondle/yondle" in.F -t in.T -noinline -o out0.F
  check "$name $endian: -noinline output holds the input's records" same_shape in.F out0.F
  check "$name $endian: runs" bash -c "'$bin/codegen/palvin' ${flags[*]} -O1 -t in.T -o out.G out.F &&
    '$run' ${flags[*]} -k run out.G in.T '$(basename "$driver")' expected.txt"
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
