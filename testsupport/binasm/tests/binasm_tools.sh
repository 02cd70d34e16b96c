#!/usr/bin/env bash
# The binasm printer and the qemu harness on hand-built binasm files: the
# printed source is compared with the one worked out by hand from the
# printer's rules, damaged files are refused, and the procedures run under
# qemu-mips and qemu-mipsel, called from a C driver whose output is
# compared with the values computed by hand.
set -euo pipefail
src=${MIPS_SRC_DIR:?}/testsupport/binasm/tests
bin=${MIPS_BIN_DIR:?}
b2g=$bin/testsupport/binasm/binasm2gas
run=${MIPS_SRC_DIR}/testsupport/binasm/binasm_run.sh
fail=0
check() {  # description command...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

"$bin/testsupport/binasm/tests/mkbinasm_fixtures"
"$bin/testsupport/symtab/mksymt" "$src/ret.sym" ret.T

"$b2g" ret.G ret.T > ret.s
check "printed source (big-endian)" diff -u "$src/ret.s.expected" ret.s
"$b2g" -EL ret.G ret.T > ret_le.s
check "printed source (little-endian)" diff -u "$src/ret_le.s.expected" ret_le.s

refused() {  # file expected-message
  local status=0
  "$b2g" "$1" ret.T > /dev/null 2> err.txt || status=$?
  [[ $status == 1 ]] && [[ $(cat err.txt) == "$2" ]]
}
size=$(stat -c %s cut.G)
check "ragged file refused" refused cut.G \
  "binasm2gas: cut.G: file size $size is not a whole number of 16-byte records"
check "text past the end refused" refused text.G \
  "binasm2gas: text.G: record 1 announces 33 characters that run past the end of the file"

check "run under qemu-mips" "$run" -k be ret.G ret.T "$src/ret_driver.c" "$src/ret.expected"
check "run under qemu-mipsel" "$run" -EL -k le ret.G ret.T "$src/ret_driver.c" "$src/ret.expected"
# Unsigned overflow traps with break 6: qemu ends with 128 + SIGTRAP.
check "addou traps" "$run" -x 133 -k add ret.G ret.T "$src/trap_add.c" "$src/trap.expected"
check "subou traps" "$run" -EL -x 133 -k sub ret.G ret.T "$src/trap_sub.c" "$src/trap.expected"
# The harness itself notices wrong output and a wrong status.
printf 'answer 41 42\n' > wrong.expected
check "harness notices wrong output" bash -c "! '$run' -k w1 ret.G ret.T '$src/ret_driver.c' wrong.expected > /dev/null 2>&1"
check "harness notices a wrong status" bash -c "! '$run' -k w2 ret.G ret.T '$src/trap_add.c' '$src/trap.expected' > /dev/null 2>&1"
exit $fail
