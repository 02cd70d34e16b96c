#!/usr/bin/env bash
# Text ucode -> ucasm -> binary -> kimber -n -> text -> ucasm -> binary gives
# back the same text and the same bytes, over fixtures that use every opcode
# with a mnemonic; and ucasm's bytes for a small fixture match an image
# worked out by hand.
set -u
src=${MIPS_SRC_DIR:?}/kimber/tests/roundtrip
kimber=${MIPS_BIN_DIR:?}/kimber/kimber
ucasm=${MIPS_BIN_DIR}/testsupport/ucode/ucasm
pass=0
fail=0
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; fi
}

# The hand-made image (comments dropped, hex pairs to bytes).
grep -v '^#' "$src/small.hex" | tr -cd '0-9a-f' | sed 's/../\\x&/g' > small.esc
printf "$(cat small.esc)" > small_want.bin
check "ucasm small.u" "$ucasm" "$src/small.u" small.bin
check "small image" cmp small.bin small_want.bin

for name in small all_opcodes; do
  check "ucasm $name" "$ucasm" "$src/$name.u" a.bin
  "$kimber" -n a.bin > b.u 2> b.err
  check "kimber -n $name status" test $? -eq 0
  check "kimber -n $name: no messages" test ! -s b.err
  check "$name text round trip" diff "$src/$name.u" b.u
  check "ucasm $name again" "$ucasm" b.u c.bin
  check "$name bytes round trip" cmp a.bin c.bin
  # Tree mode takes every opcode too (the stack rarely balances here: only
  # the status is checked).
  "$kimber" a.bin > t.u 2> t.err
  check "kimber $name in tree mode" test $? -eq 0
done
echo "$pass passed, $fail failed"
((fail == 0))
