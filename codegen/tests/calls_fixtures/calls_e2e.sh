#!/usr/bin/env bash
# Calls and block moves end to end: palvin compiles ucode fixtures, the
# binasm harness assembles the code, links it with a C driver and runs it
# under qemu-mips and qemu-mipsel, and what the program prints is compared
# with what the same driver prints on the host, where the procedures are
# plain C (calls_ref.c), memcpy and memcmp.  Every call from the driver
# goes through a guard stub that checks the callee-saved registers and
# $sp (guard.h); the guard itself is checked first.
#
#   calls_e2e.sh [calls|blocks|guard]...   (default: all three)
set -uo pipefail
src=${MIPS_SRC_DIR:?}/codegen/tests/calls_fixtures
bin=${MIPS_BIN_DIR:?}
run=${MIPS_SRC_DIR}/testsupport/binasm/binasm_run.sh
ucasm=$bin/testsupport/ucode/ucasm
mksymt=$bin/testsupport/symtab/mksymt
palvin=$bin/codegen/palvin
blockgen=$bin/codegen/tests/calls_blockgen
# UCODE_PREPASS: a program every ucode file passes through first.
source "${MIPS_SRC_DIR}/testsupport/ucode/prepass.sh"
top=$PWD
pass=0
fail=0

check() {  # description command...
  local what=$1
  shift
  if "$@" > "$top/last.log" 2>&1; then
    pass=$((pass + 1))
    echo "ok   $what"
  else
    fail=$((fail + 1))
    echo "FAIL $what"
    tail -25 "$top/last.log"
  fi
}

# The offsets in its argument words of a char and a short parameter (the
# placeholders of calls.u), by byte order.
endian_ucode() {  # in out EB|EL
  if [[ $3 == EB ]]; then
    sed 's/@C0@/3/g; s/@S1@/6/g; s/@C2@/11/g; s/@S3@/14/g' "$1" > "$2"
  else
    sed 's/@C0@/0/g; s/@S1@/4/g; s/@C2@/8/g; s/@S3@/12/g' "$1" > "$2"
  fi
}

# palvin with the options given, then the harness.  name ucode-base
# driver expected endian options...
compile_and_run() {
  local name=$1 base=$2 driver=$3 expected=$4 endian=$5
  shift 5
  local flags=() harness=()
  if [[ $endian == EL ]]; then flags=(-EL); harness=(-EL); fi
  rm -rf "$name"
  mkdir -p "$name"
  "$palvin" "${flags[@]}" "$@" -o "$name/code.G" "$base.F" &&
    "$run" "${harness[@]}" -k "$name/run" "$name/code.G" "$base.T" "$driver" "$expected"
}

guard_suite() {
  local endian tools qemu
  for endian in EB EL; do
    if [[ $endian == EB ]]; then tools=mips-linux-gnu qemu=qemu-mips; else tools=mipsel-linux-gnu qemu=qemu-mipsel; fi
    check "guard notices changed registers ($endian)" bash -c "
      $tools-gcc -static -mno-abicalls -fno-pic '$src/guard_selftest.c' -o guard_$endian 2> >(grep -v abicalls >&2) &&
      $qemu ./guard_$endian > guard_$endian.out && diff -u '$src/guard_selftest.expected' guard_$endian.out"
  done
}

calls_suite() {
  mkdir -p calls && cd calls || return
  "$mksymt" "$src/calls.sym" calls.T || { fail=$((fail + 1)); cd "$top"; return; }
  gcc -I"$src" -o host "$src/calls_driver.c" && ./host > expected.txt ||
    { fail=$((fail + 1)); echo "FAIL host build of calls_driver.c"; cd "$top"; return; }
  local endian level
  for endian in EB EL; do
    endian_ucode "$src/calls.u" "calls_$endian.u" "$endian"
    "$ucasm" "calls_$endian.u" calls.F && ucode_prepass calls.F || { fail=$((fail + 1)); continue; }
    for level in -O0 -O1 -O2 -O3 -O4 "-O2 -L" "-O1 -g1"; do
      # shellcheck disable=SC2086
      check "calls $level ($endian)" compile_and_run "c_${endian}${level// /}" calls "$src/calls_driver.c" \
        expected.txt "$endian" $level
    done
  done
  cd "$top"
}

blocks_suite() {
  mkdir -p blocks && cd blocks || return
  "$blockgen" . && cp "$src/guard.h" . && "$ucasm" blocks.u blocks.F && ucode_prepass blocks.F && "$mksymt" blocks.sym blocks.T &&
    gcc -o host blocks_driver.c && ./host > expected.txt ||
    { fail=$((fail + 1)); echo "FAIL block fixtures"; cd "$top"; return; }
  local endian level
  for endian in EB EL; do
    for level in -O0 -O1 -O3; do
      check "blocks $level ($endian)" compile_and_run "b_${endian}${level}" blocks blocks_driver.c expected.txt \
        "$endian" "$level"
    done
  done
  cd "$top"
}

suites=("$@")
[[ ${#suites[@]} -eq 0 ]] && suites=(guard calls blocks)
for s in "${suites[@]}"; do
  case $s in
    guard) guard_suite ;;
    calls) calls_suite ;;
    blocks) blocks_suite ;;
    *) echo "calls_e2e: unknown suite $s" >&2; exit 2 ;;
  esac
done
echo "$pass passed, $fail failed"
((fail == 0))
