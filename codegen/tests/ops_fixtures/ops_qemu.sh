#!/usr/bin/env bash
# Code of the expression operators and of loads and stores, run under qemu.
#
# Each case of ops_fixtures is <name>.u (text ucode), <name>.sym (its
# symbol table), <name>_driver.c (sets globals, calls the procedures,
# prints globals) and <name>_ref.c (the same procedures in C).  The driver
# linked with the reference and run on the host gives the expected output;
# palvin's code for a big- and a little-endian target, linked with the same
# driver, must print the same under qemu-mips and qemu-mipsel.
#
# Trap cases run a driver that prints, then makes the procedure trap: the
# output before the trap and the exit status of the signal are checked.
set -u
src=${MIPS_SRC_DIR:?}/codegen/tests/ops_fixtures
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

# case-name fixture [palvin options...]
run_case() {
  local tag=$1 name=$2
  shift 2
  cc -std=c99 -O0 -fwrapv -ffp-contract=off -o "$tag.host" "$src/${name}_driver.c" \
    "$src/${name}_ref.c" -lm || { bad "$tag: host build"; return; }
  "./$tag.host" > "$tag.expected" || { bad "$tag: host run"; return; }
  "$palvin" "$@" -temp "$tag.tmp" -o "$tag.G" -l "$tag.lst" "$name.F" 2> "$tag.err"
  if [[ $? != 0 || -s $tag.err ]]; then cat "$tag.err"; bad "$tag: palvin (big-endian)"; return; fi
  if "$run" -k "$tag.be" "$tag.G" "$name.T" "$src/${name}_driver.c" "$tag.expected" > "$tag.be.log" 2>&1; then
    ok "$tag qemu-mips"
  else
    tail -30 "$tag.be.log"; bad "$tag qemu-mips"
  fi
  "$palvin" -EL "$@" -temp "$tag.tmp" -o "$tag.le.G" -l "$tag.le.lst" "$name.F" 2> "$tag.le.err"
  if [[ $? != 0 || -s $tag.le.err ]]; then cat "$tag.le.err"; bad "$tag: palvin (little-endian)"; return; fi
  if "$run" -EL -k "$tag.le" "$tag.le.G" "$name.T" "$src/${name}_driver.c" "$tag.expected" > "$tag.le.log" 2>&1; then
    ok "$tag qemu-mipsel"
  else
    tail -30 "$tag.le.log"; bad "$tag qemu-mipsel"
  fi
}

# trap-case expected-output status: trap.u's procedure chosen by TRAP_CASE
# (qemu passes the environment on), compiled for both byte orders.
trap_case() {
  local tag=trap_$1 expected=$2 status=$3
  printf '%s\n' "$expected" > "$tag.expected"
  if TRAP_CASE=$1 "$run" -x "$status" -k "$tag.be" trap.G trap.T "$src/trap_driver.c" "$tag.expected" > "$tag.be.log" 2>&1 &&
     TRAP_CASE=$1 "$run" -EL -x "$status" -k "$tag.le" trap_le.G trap.T "$src/trap_driver.c" "$tag.expected" > "$tag.le.log" 2>&1; then
    ok "$tag traps"
  else
    cat "$tag.be.log" "$tag.le.log"; bad "$tag traps"
  fi
}

for f in arith flt mem trap shapes; do
  prepare "$f" || { bad "$f: fixture"; continue; }
done

run_case arith_O1 arith
run_case arith_O0 arith -O0
run_case arith_O2 arith -O2
run_case flt flt
run_case mem mem
run_case mem_O0 mem -O0
run_case flt_O0 flt -O0
run_case arith_regs arith -regr 0 -fregr 0

# The overflow exception of add/sub ends the program with SIGFPE (128 + 8),
# the break 6 of the checking macros with SIGTRAP (128 + 5).  Expected
# values worked out by hand from the operands in trap_driver.c.
if "$palvin" -temp trap.tmp -o trap.G trap.F && "$palvin" -EL -temp trap.tmp -o trap_le.G trap.F; then
  trap_case add "add 2147483647 2147483647" 136
  trap_case sub "sub -2147483648 2147483648" 136
  trap_case mpy "mpy -2147395600 2147571696" 133
  trap_case addu "addu -1 4294967295" 133
  trap_case subu "subu 0 0" 133
  trap_case mpyu "mpyu -1 4294967295" 133
  trap_case addk "addk 2147483647 2147483647" 136
  trap_case neg "neg 2147483647 2147483647" 136
else
  bad "trap: palvin"
fi

# Listing goldens: the instructions of each procedure of shapes.u, from the
# line after its .frame to the line before its .livereg, on either byte
# order.
bodies() {
  awk '/^[A-Za-z_][A-Za-z_0-9]*:$/ { name = substr($0, 1, length($0) - 1) }
       /^\t\.frame\t/ { print name; on = 1; next }
       /^\t\.livereg\t/ { on = 0 }
       on' "$1"
}
for order in EB EL; do
  flag=()
  [[ $order == EL ]] && flag=(-EL)
  if "$palvin" "${flag[@]+"${flag[@]}"}" -temp shapes.tmp -o "shapes_$order.G" -l "shapes_$order.lst" shapes.F &&
     bodies "shapes_$order.lst" > "shapes_$order.body" && diff -u "$src/shapes.body" "shapes_$order.body"; then
    ok "shapes listing ($order)"
  else
    bad "shapes listing ($order)"
  fi
done

echo "$pass passed, $fail failed"
((fail == 0))
