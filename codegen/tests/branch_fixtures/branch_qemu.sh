#!/usr/bin/env bash
# Branches, case jumps, 64-bit operations on register pairs, conversions
# and run-time checks, compiled by palvin from ucode and run under qemu.
#
# Each case is <name>.u (text ucode), <name>.sym, <name>_driver.c (sets the
# globals, calls the procedures, prints what they stored) and <name>_ref.c
# (the same procedures in C).  The driver linked with the reference and run
# on the host gives the expected output; palvin's code for a big- and a
# little-endian target (MIPS I code), linked with the same driver, must
# print the same under qemu-mips and qemu-mipsel.  Checks that fail raise
# the trap signal, which the drivers catch and print; two drivers without
# a handler show that the program really ends by the signal.  The listings
# are checked for the instruction shapes the code selection promises.
set -u
src=${MIPS_SRC_DIR:?}/codegen/tests/branch_fixtures
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
ucasm=$bin/testsupport/ucode/ucasm
mksymt=$bin/testsupport/symtab/mksymt
run=${MIPS_SRC_DIR}/testsupport/binasm/binasm_run.sh
# UCODE_PREPASS: a program every ucode file passes through first.
source "${MIPS_SRC_DIR}/testsupport/ucode/prepass.sh"
pass=0
fail=0

for tool in "$palvin" "$ucasm" "$mksymt"; do
  [[ -x $tool ]] || { echo "missing $tool"; exit 1; }
done

ok() { pass=$((pass + 1)); echo "ok   $*"; }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

# name -> name.F, name.T
prepare() {
  "$ucasm" "$src/$1.u" "$1.F" && ucode_prepass "$1.F" && "$mksymt" "$src/$1.sym" "$1.T"
}

# palvin on name.F into tag.G (and tag.lst); no message may appear.
compile() {  # tag name options...
  local tag=$1 name=$2
  shift 2
  "$palvin" "$@" -temp "$tag.tmp" -o "$tag.G" -l "$tag.lst" "$name.F" 2> "$tag.err"
  local status=$?
  if [[ $status != 0 || -s $tag.err ]]; then
    cat "$tag.err"
    return 1
  fi
}

run_case() {  # name
  local name=$1
  cc -std=c99 -O0 -fwrapv -ffp-contract=off -I"$src" -o "$name.host" "$src/${name}_driver.c" \
    "$src/${name}_ref.c" -lm || { bad "$name: host build"; return; }
  "./$name.host" > "$name.expected" || { bad "$name: host run"; return; }
  if ! compile "$name" "$name"; then bad "$name: palvin (big-endian)"; return; fi
  if "$run" -k "$name.be" "$name.G" "$name.T" "$src/${name}_driver.c" "$name.expected" > "$name.be.log" 2>&1; then
    ok "$name qemu-mips"
  else
    tail -30 "$name.be.log"; bad "$name qemu-mips"
  fi
  if ! compile "$name.le" "$name" -EL; then bad "$name: palvin (little-endian)"; return; fi
  if "$run" -EL -k "$name.le" "$name.le.G" "$name.T" "$src/${name}_driver.c" "$name.expected" > "$name.le.log" 2>&1; then
    ok "$name qemu-mipsel"
  else
    tail -30 "$name.le.log"; bad "$name qemu-mipsel"
  fi
}

# The trap signal (5) ends the program: status 128 + 5.
die_case() {  # name driver
  local name=$1 driver=$2
  if "$run" -x 133 -k "$name.die.be" "$name.G" "$name.T" "$src/$driver" "$src/die.expected" > "$name.die.be.log" 2>&1 &&
     "$run" -EL -x 133 -k "$name.die.le" "$name.le.G" "$name.T" "$src/$driver" "$src/die.expected" > "$name.die.le.log" 2>&1; then
    ok "$name: a failed check ends the program by the trap signal"
  else
    cat "$name.die.be.log" "$name.die.le.log"; bad "$name: trap signal"
  fi
}

# The body of procedure proc in a listing, one instruction per line.
body() {  # listing proc
  sed -n "/^$2:/,/^"$'\t'".end/p" "$1" | grep -v $'^\t\\.\\(option\\|frame\\|livereg\\|end\\|loc\\)'
}

# The listing of proc holds the lines given (as extended regular
# expressions, in this order, each line matched whole).
shape() {  # description listing proc regex...
  local what=$1 lst=$2 proc=$3
  shift 3
  local text
  text=$(body "$lst" "$proc")
  local pattern
  for pattern in "$@"; do
    if ! grep -Eq "^$pattern\$" <<< "$text"; then
      echo "$text"
      bad "$what: no line matching '$pattern' in $proc"
      return
    fi
    text=$(sed -En "0,/^$pattern\$/d;p" <<< "$text")
  done
  ok "$what"
}

# The listing of proc has no line matching regex.
no_shape() {  # description listing proc regex
  if body "$2" "$3" | grep -Eq "^$4\$"; then bad "$1"; else ok "$1"; fi
}

for f in br dw cvt chk; do
  prepare "$f" || { bad "$f: fixture"; continue; }
done

run_case br
run_case dw
run_case cvt
run_case chk
die_case chk chk_die_driver.c
die_case cvt cvt_die_driver.c

T=$'\t'
R='\$[0-9]+'
# A false jump on a < b is a branch on a >= b (bgeu for unsigned words).
shape "false jump on a < b: bge" br.lst jumps_j "${T}lw${T}$R, a" "${T}lw${T}$R, b" "${T}bge${T}$R, $R, \\\$[0-9]+"
shape "false jump on ua < ub: bgeu" br.lst jumps_l "${T}lw${T}$R, ua" "${T}lw${T}$R, ub" "${T}bgeu${T}$R, $R, \\\$[0-9]+"
# A floating not-equal jump compares for equality and branches on false.
shape "floating not-equal: c.eq.d, bc1t / bc1f" br.lst jumps_q "${T}c\\.eq\\.d${T}\\\$f[0-9]+, \\\$f[0-9]+" "${T}bc1f${T}\\\$[0-9]+"
# A jump to the end of a procedure without a frame is the return itself.
shape "jump to the end becomes j \$31" br.lst case_checked "${T}sw${T}$R, r" "${T}j${T}\\\$31" "\\\$[0-9]+:"
# Case jumps: the table is indexed by the selector times 4.
shape "case jump through the table" br.lst case_checked "${T}sll${T}($R), ($R), 2" "${T}lw${T}$R, \\\$[0-9]+\\($R\\)" "${T}j${T}$R"
no_shape "masked selector: no range check" br.lst case_masked "${T}bgeu${T}.*"
# Bounds: u + 1 with tge; no check for the bounds every value meets.
shape "upper bound 10: tge r, 11" chk.lst chkh_j "${T}tge${T}$R, 11"
no_shape "upper bound 0x7fffffff on a signed word: no check" chk.lst chkh_jmax "${T}t.*"
no_shape "lower bound 0 on an unsigned word: no check" chk.lst chkl_lzero "${T}t.*"
shape "nil check: teq r, \$0, 8" chk.lst chkn "${T}teq${T}$R, \\\$0, 8"
shape "checked narrowing to 8 bits" chk.lst cvtl_j8 "${T}sll${T}($R), $R, 24" "${T}sra${T}$R, $R, 24" "${T}tne${T}$R, $R, 6"
# a > 5 traps as a >= 6; a > b as b < a.
shape "trap on a > 5: tge with 6" chk.lst tpgt_jk "${T}li${T}$R, 6" "${T}tge${T}$R, $R, 9"
shape "trap on a > b: tlt b, a" chk.lst tpgt_j "${T}lw${T}($R), b" "${T}lw${T}$R, a" "${T}tlt${T}$R, $R, 9"
# 64-bit: a value tested against zero tests both words.
shape "64-bit value against zero: both words" chk.lst chkt_pairvalue "${T}bne${T}$R, \\\$0, \\\$[0-9]+" "${T}teq${T}$R, \\\$0, [0-9]+" "\\\$[0-9]+:"
# Conversion of an unsigned word: the 2^32 correction when negative.
shape "unsigned word to double: the 2^32 correction" cvt.lst cvt_int_flt "${T}cvt\\.d\\.w${T}.*" "${T}bge${T}$R, \\\$0, \\\$[0-9]+" "${T}li\\.d${T}\\\$f[0-9]+, 4294967296\\.0" "${T}add\\.d${T}.*"

echo "$pass passed, $fail failed"
((fail == 0))
