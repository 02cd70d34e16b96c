#!/bin/bash
# ostrel's data directives: words, half words, bytes, texts, space, double
# words and alignment in the data segment and in text, their relocations,
# and their refusals; bytes read back by objdump (the little-endian object
# through ecoffel's copy).  Expected bytes are worked out by hand: .data
# follows the 16 bytes of text, so a relocated word holds its value plus
# 0x10 plus the label's offset.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
ostrel=$bin/asm/ostrel
txt=$bin/testsupport/binasm/txt2binasm
failures=0
find . -mindepth 1 -delete

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
mk() { "$txt" /dev/stdin "$1.G" || fail "txt2binasm $1"; }
section_hex() {  # OBJECT BFD SECTION
  mips-linux-gnu-objdump -b "$2" -s -z -j "$3" "$1" |
    awk '/^ [0-9a-f]+ / { print substr($0, length($1) + 3, 35) }' | tr -d ' \n'
}
relocs() {  # OBJECT BFD: "offset type" pairs of .data
  mips-linux-gnu-objdump -b "$2" -r "$1" | awk '/^[0-9a-f]+ / && length($1) == 8 { printf "%s %s;", $1, $2 }'
}

mk data <<'EOF2'
.asm0
sym @1 "w"
sym @2 "h"
.data
label @1
.word @2 #5 #3
.byte #0x41 #2
label @2
.half #0x1234 #1
.byte #7 #1
.half #0x5678 #1
.align #0
.byte #9 #1
.half #0xabcd #1
.space #0
.asciiz "hi"
.ascii ""
.byte #1 #0
.align #3
.dword @1 #1 #2
.text
li fri $2 #1
.word #0x11223344 #1
j fr $31
EOF2
out=$("$ostrel" -o data.o data.G 2>&1) || fail "data: $out"
[[ -z $out ]] || fail "data: $out"
# 3 words of 5 + h (0x10 + 14), two bytes, .half aligned, a byte, .half
# aligned silently to 18, after .align 0 a byte and a .half stored byte by
# byte at 21, "hi\0", padding to 32, then the .dword of w (0x10): 1, 2 + 0x10.
want=000000230000002300000023414112340700567809abcd68690000000000000000000001000000120000000000000000
[[ $(section_hex data.o ecoff-bigmips .data) == "$want" ]] || fail "data bytes: $(section_hex data.o ecoff-bigmips .data)"
[[ $(relocs data.o ecoff-bigmips) == "00000000 REFWORD;00000004 REFWORD;00000008 REFWORD;00000020 11;00000024 REFWORD;" ]] ||
  fail "data relocations: $(relocs data.o ecoff-bigmips)"
[[ $(section_hex data.o ecoff-bigmips .text) == 240200011122334403e0000800000000 ]] ||
  fail "text with a .word: $(section_hex data.o ecoff-bigmips .text)"

# The same little-endian: every item least significant byte first; the
# .dword low word first, its relocations kind 8 then kind 7.
out=$("$ostrel" -EL -o datael.o data.G 2>&1) || fail "data -EL: $out"
"$bin/testsupport/ecoffel/ecoffel" datael.o datale.o || fail "ecoffel"
want=230000002300000023000000414134120700785609cdab68690000000000000012000000010000000000000000000000
[[ $(section_hex datale.o ecoff-littlemips .data) == "$want" ]] ||
  fail "data -EL bytes: $(section_hex datale.o ecoff-littlemips .data)"
[[ $(relocs datale.o ecoff-littlemips) == "00000000 REFWORD;00000004 REFWORD;00000008 REFWORD;00000020 REFWORD;00000024 11;" ]] ||
  fail "data -EL relocations: $(relocs datale.o ecoff-littlemips)"

# Refusals: a .dword at 4 once automatic alignment is off, .rep and .endrep.
mk bad <<'EOF2'
.asm0
.data
.word #1 #1
.align #0
.dword @0 #1 #2
kind34
kind35
EOF2
out=$("$ostrel" -o bad.o bad.G 2>&1)
[[ $? == 1 ]] || fail "bad: status"
[[ $out == "ostrel: Error: , line 0: .dword not on double-word boundary
ostrel: Error: , line 0: .repeat allowed only in vendrel
ostrel: Error: , line 0: .endr allowed only in vendrel" ]] || fail "bad: $out"

# .shift_addr: the next .half holds half the address, relocation type 15.
mk shift <<'EOF2'
.asm0
sym @1 "t"
.data
.word #0 #2
label @1
.word #0 #1
.shift_addr
.half @1 #0 #1
EOF2
out=$("$ostrel" -o shift.o shift.G 2>&1) || fail "shift: $out"
# t is at 8 (no text): half of it, 4, in the .half at 12.
[[ $(section_hex shift.o ecoff-bigmips .data) == 00000000000000000000000000040000 ]] ||
  fail "shift bytes: $(section_hex shift.o ecoff-bigmips .data)"
# GNU objdump has no name for the relocation type 15 and says so.
[[ $(mips-linux-gnu-objdump -b ecoff-bigmips -r shift.o 2>&1) == *"unsupported relocation type 0xf"* ]] ||
  fail "shift relocation: $(mips-linux-gnu-objdump -b ecoff-bigmips -r shift.o 2>&1)"

# A 300-character .asciiz in text: three pieces, 301 bytes in all.
long=$(printf 'abcdefghij%.0s' $(seq 30))
printf '.asm0\n.asciiz "%s"\nj fr $31\n' "$long" | mk ascii
out=$("$ostrel" -r -o ascii.o ascii.G 2>&1) || fail "ascii: $out"
[[ $(grep -c "# 12" <<<"$out") == 3 ]] || fail "ascii pieces: $out"
hex=$(section_hex ascii.o ecoff-bigmips .text)
[[ ${hex:0:20} == 6162636465666768696a && ${hex:580:22} == 6162636465666768696a00 ]] ||
  fail "ascii text: $hex"

# Common and external symbols; a .comm of a defined data symbol.
mk comm <<'EOF2'
.asm0
sym @1 "d"
.data
label @1
.word #1 #1
.comm @1 #8
EOF2
out=$("$ostrel" -o comm.o comm.G 2>&1)
[[ $out == "ostrel: Error: , line 0: redefinition of symbol: d" ]] || fail "comm: $out"

((failures == 0)) && echo "all passed"
((failures == 0))
