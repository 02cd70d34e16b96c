#!/bin/bash
# palvin's declarations through the qemu harness, both byte orders, along
# its GNU path (binasm2gas and GNU as) and its ostrel path
# (BINASM_ASSEMBLER=ostrel): a C driver prints the initialised globals the
# same way in all four runs.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
src=${MIPS_SRC_DIR:?}
run=$src/testsupport/binasm/binasm_run.sh
fix=$src/asm/tests/fixtures
failures=0
find . -mindepth 1 -delete
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
"$bin/testsupport/ucode/ucasm" "$src/codegen/tests/data_fixtures/decls.u" decls.F || fail ucasm
"$bin/testsupport/symtab/mksymt" "$src/codegen/tests/data_fixtures/decls.sym" decls.T || fail mksymt
for endian in EB EL; do
  flags=()
  [[ $endian == EL ]] && flags=(-EL)
  "$bin/codegen/palvin" "${flags[@]}" -O2 -o "d$endian.G" decls.F > /dev/null 2>&1 || fail "palvin $endian"
  for path in gas ostrel; do
    BINASM_ASSEMBLER=$path "$run" "${flags[@]}" -k "$path$endian" "d$endian.G" decls.T \
      "$fix/decls_driver.c" "$fix/decls_expected.txt" > "$path$endian.log" 2>&1 ||
      fail "$path $endian: $(cat "$path$endian.log")"
  done
done
((failures == 0)) && echo "all passed"
((failures == 0))
