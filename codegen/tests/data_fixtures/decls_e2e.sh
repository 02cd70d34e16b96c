#!/bin/bash
# A declarations-only ucode file through palvin: the listing is compared
# with the one worked out by hand, and the GNU-assembler form of the binasm
# file is assembled by the cross assembler, whose section contents must hold
# the bytes the declarations describe, on a big- and a little-endian target.
set -euo pipefail

src="$MIPS_SRC_DIR/codegen/tests/data_fixtures"
bin="$MIPS_BIN_DIR"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The bytes of one section as a single string of hexadecimal digits.
section_hex() {
  mips-linux-gnu-objdump -s -j "$2" "$1" |
    awk '/^ [0-9a-f]+ / { print substr($0, length($1) + 3, 35) }' | tr -d ' \n'
}

# The assembler rounds a section's size up to its 16-byte alignment; the
# zero bytes it adds past the data are accepted, nothing else.
expect_hex() {
  local got pad
  got=$(section_hex "$1" "$2")
  pad=$(( (32 - ${#3} % 32) % 32 ))
  [ "$got" = "$3" ] || [ "$got" = "$3$(printf '%*s' "$pad" '' | tr ' ' 0)" ] ||
    fail "$1 $2: expected $3, got $got"
}

"$bin/testsupport/ucode/ucasm" "$src/decls.u" decls.F
"$bin/testsupport/symtab/mksymt" "$src/decls.sym" decls.T

# Big-endian.
"$bin/codegen/palvin" -l decls.lst decls.F
diff -u "$src/decls.lst" decls.lst || fail "listing differs"
"$bin/testsupport/binasm/binasm2gas" decls.G decls.T > decls.s
mips-linux-gnu-as -mips2 -G 0 -o decls.o decls.s

# gword: a word twice and 4 bytes of space; 4 bytes to the 8-byte boundary;
# gdw: -2 sign-extended, 5 zero-extended twice, 7 at offset 24, space;
# gset: the set 0F01 and space; gstr: "hello" and space; gaddr: gword+4
# (the addend in place); gfloat: 1.5.
expect_hex decls.o .data "\
112233441122334400000000""00000000\
fffffffffffffffe0000000000000005""00000000000000050000000700000000\
0f010000\
68656c6c6f000000\
00000004\
3fc00000"
# gcomm: an initialised common in the small-data area.
expect_hex decls.o .sdata "ffffffff00000000"
# gbig: 131071 words of 3 (GNU as names .rdata .rodata).
threes=$(printf '00000003%.0s' $(seq 131071))
expect_hex decls.o .rodata "$threes"

# Little-endian: words in their byte order, the low word of a 64-bit value
# first, the set's bytes the other way round.
"$bin/codegen/palvin" -EL -o decls_le.G -l decls_le.lst decls.F
"$bin/testsupport/binasm/binasm2gas" -EL decls_le.G decls.T > decls_le.s
mips-linux-gnu-as -EL -mips2 -G 0 -o decls_le.o decls_le.s
expect_hex decls_le.o .data "\
443322114433221100000000""00000000\
feffffffffffffff0500000000000000""05000000000000000700000000000000\
010f0000\
68656c6c6f000000\
04000000\
0000c03f"
expect_hex decls_le.o .sdata "ffffffff00000000"
expect_hex decls_le.o .rodata "$(printf '03000000%.0s' $(seq 131071))"

# Bad declarations end the run with an internal error and status 1.
bad_case() {
  local message=$1
  shift
  printf '%s\n' "$@" " STP  0" > bad.u
  "$bin/testsupport/ucode/ucasm" bad.u bad.F
  cp decls.T bad.T
  local status=0
  "$bin/codegen/palvin" bad.F 2> bad.err || status=$?
  [ "$status" = 1 ] || fail "bad input '$*': status $status"
  grep -q "^palvin: internal  : line .* : symbol, line [0-9]*\$" bad.err &&
    grep -q "^                $message\$" bad.err || { cat bad.err >&2; fail "bad input '$*'"; }
}
bad_case "illegal data area specified for symbol" " GSYM 2 244 4"
bad_case "illegal data area specified for symbol" " LSYM 2 96 4"
bad_case "symbol not found" " INIT J M 2 0 0 4 0 0 1"
bad_case "symbol not found" " SDEF 3 8"
bad_case "illegal inits" " GSYM 2 48 8" " INIT J M 2 0 4 0 0 0 1"
bad_case "illegal inits" " GSYM 2 48 4" " INIT S M 2 0 0 2 0 0 0F1"
bad_case "aliased symbol not found" " ASYM 5 2 0"

echo "decls: ok"
