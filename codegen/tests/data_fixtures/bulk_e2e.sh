#!/bin/bash
# Initialised data much larger than palvin's record buffer goes to the binasm
# file as the buffer fills: the GNU-assembler form of the file, assembled by
# the cross assembler, must hold every element in order, on a big- and a
# little-endian target.
set -euo pipefail

src="$MIPS_SRC_DIR/codegen/tests/data_fixtures"
bin="$MIPS_BIN_DIR"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

section_hex() {
  mips-linux-gnu-objdump -s -j "$2" "$1" |
    awk '/^ [0-9a-f]+ / { print substr($0, length($1) + 3, 35) }' | tr -d ' \n'
}

repeat() { printf "$1%.0s" $(seq "$2"); }

"$bin/testsupport/ucode/ucasm" "$src/bulk.u" bulk.F
"$bin/testsupport/symtab/mksymt" "$src/bulk.sym" bulk.T

check() {  # endian-flag suffix expected-hex
  local flags=() as_flags=()
  [[ $1 == -EL ]] && flags=(-EL) as_flags=(-EL)
  "$bin/codegen/palvin" "${flags[@]}" -o "bulk$2.G" bulk.F
  # 100,000 elements of two records, 10,000 addresses and 60,000 set bytes,
  # the version stamp and the section and label records.
  local records=$(($(stat -c %s "bulk$2.G") / 16))
  ((records > 270000)) || fail "$2: only $records records"
  "$bin/testsupport/binasm/binasm2gas" "${flags[@]}" "bulk$2.G" bulk.T > "bulk$2.s"
  mips-linux-gnu-as "${as_flags[@]}" -mips2 -G 0 -o "bulk$2.o" "bulk$2.s"
  local got
  got=$(section_hex "bulk$2.o" .data)
  [[ $got == "$3" ]] || fail "$2 .data: ${#got} hex digits, expected ${#3}; first difference near $(cmp <(echo "$got") <(echo "$3") | awk '{print $5}')"
}

# big64: 5 zero-extended, high word first; bigaddr: big64 + 4 (big64 opens
# .data, so the addend in place is 4); bigset: the bytes 0f 01.
check "" _be "$(repeat 0000000000000005 100000)$(repeat 00000004 10000)$(repeat 0f01 30000)"
# The low word first, the address in its byte order, the set's bytes the
# other way round.
check -EL _le "$(repeat 0500000000000000 100000)$(repeat 04000000 10000)$(repeat 010f 30000)"

# The fuzzing input that declares 16 MB of a 64-bit value (its first byte
# picks the harness's symbol table): 2,000,000 elements, two records each,
# and a handful of section, label and version records.  The declarations go
# to the file as the record buffer (65,000 records, about 1 MB) fills, so
# the run's memory stays far below the 64 MB the records take.
tail -c +2 "$MIPS_SRC_DIR/codegen/tests/fuzz/palvin/init_2m_dwords" > init.F
/usr/bin/time -f %M -o init.rss "$bin/codegen/palvin" -t bulk.T -o init.G init.F ||
  fail "init_2m_dwords: status $?"
records=$(($(stat -c %s init.G) / 16))
((records > 4000000 && records < 4000016)) || fail "init_2m_dwords: $records records"
rss_kb=$(tail -n 1 init.rss)
((rss_kb < 48 * 1024)) || fail "init_2m_dwords: $rss_kb KB at the peak"
rm -f init.G
echo "bulk: ok"
