#!/usr/bin/env bash
# The register-pair sequences and the compare-and-branch / compare-and-trap
# expansions, run under qemu-mips and qemu-mipsel.  branch_seqgen writes
# one procedure per sequence and register layout (destinations that are
# also operands, counts in a destination register, the zero pair), a C
# driver that runs each on a table of 64-bit values and prints the result
# (or "trap"), and the same procedures in C.  The driver linked with the C
# procedures gives the expected output on the host.
set -euo pipefail
bin=${MIPS_BIN_DIR:?}
run=${MIPS_SRC_DIR:?}/testsupport/binasm/binasm_run.sh
fail=0
check() {  # description command...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

"$bin/codegen/tests/branch_seqgen" .
"$bin/testsupport/symtab/mksymt" seq.sym seq.T
cc -std=c99 -O0 -fwrapv -o seq_host seq_driver.c seq_ref.c
./seq_host > seq.expected
# The table holds traps and results of every kind.
check "expected output covers traps" grep -q ': trap$' seq.expected
check "expected output covers results" grep -q ': 1 5a5a5a5a$' seq.expected

check "qemu-mips" "$run" -k be seq.G seq.T seq_driver.c seq.expected
check "qemu-mipsel" "$run" -EL -k le seq_le.G seq.T seq_driver.c seq.expected
exit $fail
