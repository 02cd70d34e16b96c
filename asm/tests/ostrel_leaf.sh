#!/bin/bash
# palvin's code end to end through ostrel: leaf procedures that need no
# memory (li, move, ble and the return), compiled at -O0 and -O2, plain,
# with -g1 and with -L, for both byte orders, go through the qemu harness
# along its ostrel path and its GNU path (binasm2gas and GNU as); a C driver
# prints their answers, which must be the ones worked out on the host.  The
# .option record of each procedure sets ostrel's level.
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
"$bin/testsupport/ucode/ucasm" "$fix/leaf.u" leaf.F || fail ucasm
"$bin/testsupport/symtab/mksymt" "$fix/leaf.sym" leaf.T || fail mksymt
for level in -O0 -O2; do
  for g in "" -g1 -L; do
    for endian in EB EL; do
      flags=()
      [[ $endian == EL ]] && flags=(-EL)
      tag=$level$g$endian
      # shellcheck disable=SC2086
      "$bin/codegen/palvin" "${flags[@]}" $level $g -o "l$tag.G" leaf.F > "palvin$tag.log" 2>&1 ||
        fail "palvin $tag: $(cat "palvin$tag.log")"
      for path in gas ostrel; do
        BINASM_ASSEMBLER=$path "$run" "${flags[@]}" -k "$path$tag" "l$tag.G" leaf.T \
          "$fix/leaf_driver.c" "$fix/leaf_expected.txt" > "$path$tag.log" 2>&1 ||
          fail "$path $tag: $(tail -5 "$path$tag.log")"
      done
    done
  done
done
((failures == 0)) && echo "all passed"
((failures == 0))
