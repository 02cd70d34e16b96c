#!/usr/bin/env bash
# Two whole programs of static_frame/ through yondle, palvin and the qemu
# harness, big-endian at two levels (the other byte order and levels add
# nothing the integrator decides):
#  - fsym: a callee reading a read-only static of its file, integrated into
#    its only caller; the static's value reaches the integrated body as an
#    assignment, or stays as data under -no_init_to_ass.
#  - frame: a helper with a local array whose address goes to a C function,
#    integrated into a caller whose frame definition was written at 8 bytes;
#    yondle ends it at the final size (8 + 4 parameter bytes rounded to 16,
#    plus the helper's 20: 36) and the program runs.  A copy made here with
#    that record put back to 8 must print wrong or crash: the array then lies
#    in the outgoing-argument area the C function stores into.
#  - nest: the static-link case of outputs/staticlink.u, a nested procedure
#    reading its parent's local, integrated by -inline_all, runs.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
dir=${MIPS_SRC_DIR:?}/ucodetools/yondle/tests/static_frame
guard=${MIPS_SRC_DIR}/codegen/tests/calls_fixtures/guard.h
run=${MIPS_SRC_DIR}/testsupport/binasm/binasm_run.sh
top=$PWD
pass=0
fail=0
check() {
  local what=$1
  shift
  if "$@" > "$top/last.log" 2>&1; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; tail -20 "$top/last.log"; fi
}
text() { "$bin/kimber/kimber" -n "$1" 2> /dev/null; }
# The records of procedure KEY in a text listing.
proc_text() { awk -v k="$2" '$1 == "ENT" && $4 == k { p = 1 } p { print } $1 == "END" && $2 == k { p = 0 }' "$1"; }
calls_to() { awk -v k="$2" '$1 == "CUP" && $4 == k' "$1" | wc -l; }
runs() {  # UCODE LEVEL
  "$bin/codegen/palvin" -O"$2" -t in.T -o "$1.$2.G" "$1" &&
    "$run" -k "run.$1.$2" "$1.$2.G" in.T "$name"_driver.c expected.txt
}
# A run that must not print the expected text: it builds, runs, and then
# prints something else or ends with another status.
runs_wrong() {
  ! runs "$@" > wrong.log 2>&1 && [[ -x run.$1.$2/prog ]] &&
    grep -q -e 'output differs' -e 'ended with status' wrong.log
}
setup() {  # NAME [UCODE]
  name=$1
  local u=${2:-$dir/$1.u}
  rm -rf "${top:?}/${name:?}" && mkdir -p "$top/$name" && cd "$top/$name" || exit 1
  cp "$dir/${name}_driver.c" "$dir/${name}_ref.c" "$guard" .
  if ! { "$bin/testsupport/ucode/ucasm" "$u" in.F && "$bin/testsupport/symtab/mksymt" "$dir/$name.sym" in.T &&
         gcc -o host "${name}_driver.c" && ./host > expected.txt; }; then
    echo "FAIL $name: fixtures"
    exit 1
  fi
}

setup fsym
check "fsym: yondle" "$bin/ucodetools/yondle/yondle" in.F -t in.T -o out.F
text out.F > out.txt
proc_text out.txt 11 > usebase.txt
check "fsym: addbase integrated" test "$(calls_to out.txt 10)" = 0
check "fsym: the static's definition kept" grep -qx ' FSYM 20 0 4' out.txt
check "fsym: its initialisation gone" test "$(grep -c '^ INIT' out.txt)" = 0
check "fsym: the assignment in the integrated body" grep -qzP ' LDC  J 4 1000\n STR  J S 20 0 4\n' usebase.txt
for level in 0 2; do check "fsym: runs at -O$level" runs out.F $level; done
check "fsym: yondle -no_init_to_ass" "$bin/ucodetools/yondle/yondle" in.F -t in.T -no_init_to_ass -o data.F
text data.F > data.txt
check "fsym -no_init_to_ass: addbase integrated" test "$(calls_to data.txt 10)" = 0
check "fsym -no_init_to_ass: the initialisation kept" grep -qx ' INIT J S 20 0 0 4 0 0 1000' data.txt
check "fsym -no_init_to_ass: no assignment" test "$(grep -c 'LDC  J 4 1000' data.txt)" = 0
check "fsym -no_init_to_ass: runs at -O2" runs data.F 2
cd "$top" || exit 1

setup frame
check "frame: yondle" "$bin/ucodetools/yondle/yondle" in.F -t in.T -o out.F
text out.F > out.txt
proc_text out.txt 11 > framecall.txt
check "frame: keep4 integrated" test "$(calls_to out.txt 10)" = 0
check "frame: one frame definition, of 36 bytes" test "$(awk '$1 == "DEF" && $2 == "M" { print $3 }' framecall.txt)" = 36
check "frame: the frame definition before the call" test "$(awk '$1 == "DEF" && $2 == "M" { print $3; exit } $1 == "CUP" { print "call"; exit }' framecall.txt)" = 36
for level in 0 2; do check "frame: runs at -O$level" runs out.F $level; done
# The unpatched copy: the listing reassembled (to the same bytes) with
# framecall's frame definition back at the size it had when written.
"$bin/testsupport/ucode/ucasm" out.txt same.F
check "frame: the listing reassembles to the same bytes" cmp same.F out.F
awk '$1 == "ENT" && $4 == 11 { p = 1 } p && $1 == "DEF" && $2 == "M" { $0 = " DEF  M 8"; p = 0 } { print }' out.txt > unpatched.txt
check "frame: the copy differs in that record only" test "$(diff out.txt unpatched.txt | grep -c '^[<>]')" = 2
"$bin/testsupport/ucode/ucasm" unpatched.txt unpatched.F
check "frame: the unpatched copy prints wrong" runs_wrong unpatched.F 0
cd "$top" || exit 1

setup nest "$dir/../outputs/staticlink.u"
check "nest: yondle -inline_all" "$bin/ucodetools/yondle/yondle" in.F -t in.T -inline_all -o out.F
text out.F > out.txt
check "nest: inner integrated" test "$(calls_to out.txt 81)" = 0
for level in 0 2; do check "nest: runs at -O$level" runs out.F $level; done
cd "$top" || exit 1
echo "$pass passed, $fail failed"
((fail == 0))
