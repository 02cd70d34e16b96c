#!/usr/bin/env bash
# Entry and exit code that runs: ucode fixtures whose bodies are inline
# assembly go through palvin, and the binasm is printed as GNU-assembler
# source, assembled, linked with a C driver and run under qemu-mips (and
# qemu-mipsel), which prints what the procedures return and whether the
# registers their callers keep survived.  Also the listing of sel_main.u,
# worked out by hand from the entry and exit sequences.
set -euo pipefail
src=${MIPS_SRC_DIR:?}/codegen/tests/select_fixtures
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
run=$MIPS_SRC_DIR/testsupport/binasm/binasm_run.sh
fail=0
check() {  # description command...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

"$bin/testsupport/symtab/mksymt" "$src/sel.sym" sel.T
for f in sel_main sel_fill sel_limit; do
  "$bin/testsupport/ucode/ucasm" "$src/$f.u" "$f.F"
done

compile() {  # output-name input options...
  local out=$1 in=$2
  shift 2
  "$palvin" "$@" -t sel.T -o "$out.G" "$in.F"
}

compile main sel_main -l main.lst
check "listing of sel_main" diff -u "$src/sel_main.lst" main.lst

# isa 0: the stack check branches over a break; -mips2: one tltu.
compile main sel_main
compile main2 sel_main -mips2
compile main_le sel_main -EL
check "run (MIPS I)" "$run" -k main main.G sel.T "$src/main_driver.c" "$src/main.expected"
check "run (MIPS II)" "$run" -k main2 main2.G sel.T "$src/main_driver.c" "$src/main.expected"
check "run (little-endian)" "$run" -EL -k main_le main_le.G sel.T "$src/main_driver.c" "$src/main.expected"
check "tltu form in MIPS II code" grep -q "tltu" main2/code.s
check "no tltu in MIPS I code" bash -c "! grep -q tltu main/code.s"
# A frame below the stack limit traps: SIGTRAP, 128 + 5.
check "stack check traps (MIPS I)" "$run" -x 133 -k trap main.G sel.T "$src/trap_driver.c" "$src/trap.expected"
check "stack check traps (MIPS II)" "$run" -x 133 -k trap2 main2.G sel.T "$src/trap_driver.c" "$src/trap.expected"

compile fill sel_fill -trapuv
check "frame filled with the pattern" "$run" -k fill fill.G sel.T "$src/fill_driver.c" "$src/fill.expected"

compile limit sel_limit -checkstack 4096
check "stack-limit call and probe" "$run" -k limit limit.G sel.T "$src/limit_driver.c" "$src/limit.expected"
check "probe of the small frame" grep -q 'sw	$0, 0($29)' limit/code.s

exit $fail
