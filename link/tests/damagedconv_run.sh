#!/bin/bash
# Damaged objects in the links that convert code: each damage (a macro of
# damagedconvfx/code.S, or a field of the sound object written over) is
# refused in both byte orders with status 1, no output and a format error
# naming the object and what is wrong, at the word GNU nm and readelf place
# it; never an assertion or an internal error.  The sound object links, and
# so does sound code with more doubled cfc1 words in one block than the
# scheduler keeps places for.
set -u
telmar=$1 src=$2
fail=0 cases=0
bad() { echo "FAIL $*"; fail=1; }

# A 32-bit word written over a file in the byte order of its object.
put32() {
  local f=$1 at=$2 v=$3 order=$4 b
  if [ "$order" = eb ]; then b=$(printf '%08x' "$v")
  else b=$(printf '%08x' "$v" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/'); fi
  printf "$(sed 's/../\\x&/g' <<< "$b")" | dd of="$f" bs=1 seek="$at" conv=notrunc 2> /dev/null
}
hex() { printf '0x%x' "$1"; }
# A symbol's value (GNU nm) and a section's header fields (GNU readelf).
sym() { echo $((0x$(mips-linux-gnu-nm "$1" | awk -v n="$2" '$3 == n { print $1 }'))); }
scn_field() { mips-linux-gnu-readelf -SW "$1" | sed 's/^ *\[ *\([0-9]*\)\]/\1/' | awk -v n="$2" -v k="$3" '$2 == n { print $k }'; }
# The index in .rel.text of the entry at a text offset (GNU readelf).
rel_index() {
  mips-linux-gnu-readelf -rW "$1" | awk -v at="$(printf '%08x' "$2")" '
    /^Relocation section/ { inside = index($0, "'"'"'.rel.text'"'"'") > 0; n = 0; next }
    inside && $1 ~ /^[0-9a-f]+$/ { if ($1 == at) { print n; exit } n++ }'
}
# ".text+0x34 (procedure helper+0x14)" for the dmg word.
where() {
  local at h
  at=$(sym "$1" dmg) h=$(sym "$1" helper)
  echo ".text+$(hex $at) (procedure helper+$(hex $((at - h))))"
}

# name | link (shared: -shared, main: a dynamic program) | what the message says
cases_table() {
  cat <<'EOF'
WORD_NOT_MIPS1|shared|procedure helper, word 0x9c820000 at offset @AT@: lwu is an instruction past MIPS I; it cannot be converted for a dynamic link
JALX_WORD|shared|word 0x74000000 at @WHERE@ is no instruction of MIPS I code the conversion knows
BRANCH_OUTSIDE|shared|branch 0x1060f000 at @WHERE@ leads to .text-@BACK@, outside its section (@TEXTSIZE@ bytes)
LOAD_READ_BY_TARGET|shared|load 0x8c440000 at @WHERE@ in a branch's delay slot is read by the branch's target at .text+@TARGET@
JUMP_RELOC_ON_NOP|shared|jump relocation entry @ENTRY@ in .text section applies to 0x00000000 at @WHERE@, which is no jump
CALL_WITH_ADDEND|main|jump relocation entry @ENTRY@ in .text section: the call at .text+@AT@ (procedure main+@AT@) goes to helper plus 0x8
LO_ON_BRANCH|shared|relocation entry @ENTRY@ in .text section (R_REFLO) applies to the branch or jump 0x18600001 at @WHERE@
WORD_RELOC_IN_TEXT|shared|relocation entry @ENTRY@ in .text section (R_REFWORD) relocates the instruction 0x24e70001 at @WHERE@ as data
HI_WITHOUT_LO|shared|missing REFLO relocation entry
HI_THEN_JUMP|shared|missing REFLO relocation entry for REFHI entry
HI_LO_OTHER_SYMBOL|shared|bad REFLO relocation entry for REFHI entry
TABLE_WORD_OUTSIDE|shared|relocation entry 0 in .rodata section: the address @MARK@ it forms lies outside .text (@TEXTSIZE@ bytes)
SYMBOL_PAST_TEXT|shared|external symbol far at @FAR@ lies past the end of its .text section (@TEXTSIZE@ bytes)
PROC_IN_DATA|main|jump relocation entry @ENTRY@ in .text section names dproc, which lies outside the text and init sections
DATA_PAST_GOT|shared|its data sections take 0x40000010 bytes, more than the 8192 GOT page entries of 64 KB reach
VADDR_BEFORE_TEXT|shared|bad relocation entry (r_vaddr)
TEXT_NOT_ALLOCATED|shared|external symbol helper at @HELPER@ lies past the end of its .text section (0x0 bytes)
EOF
}

for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc; else cc=mipsel-linux-gnu-gcc; fi
  flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic -c"
  $cc $flags "$src/code.S" -o sound_$order.o || exit 1
  for kind in shared main; do
    rm -f sound.out
    if [ $kind = shared ]; then opts=(-shared); else opts=(-e main); fi
    "$telmar" -elf "${opts[@]}" -o sound.out sound_$order.o > sound.txt 2>&1 || { bad "sound $order $kind"; cat sound.txt; }
    [ -s sound.out ] || bad "sound $order $kind: no output"
  done
  # Sound too: a block of more doubled cfc1 words than the scheduler
  # keeps places for links, every one of its 42 cfc1 words kept.
  $cc $flags -DCFC1_PAIRS "$src/code.S" -o cfc1_$order.o || exit 1
  rm -f cfc1.out
  "$telmar" -elf -shared -o cfc1.out cfc1_$order.o > cfc1.txt 2>&1 || { bad "cfc1 pairs $order"; cat cfc1.txt; }
  n=$(mips-linux-gnu-objdump -d cfc1.out 2> /dev/null | grep -c $'\tcfc1\t')
  [ "$n" = 42 ] || bad "cfc1 pairs $order: $n cfc1 words in the output"
  while IFS='|' read -r name kind msg; do
    obj=${name}_$order.o
    case $name in
      VADDR_BEFORE_TEXT)
        # The first entry of .rel.text at offset -4.
        cp sound_$order.o $obj
        put32 $obj $((0x$(scn_field $obj .rel.text 5))) 0xfffffffc $order ;;
      TEXT_NOT_ALLOCATED)
        # .text's flags: executable, no longer allocated.
        cp sound_$order.o $obj
        shoff=$(mips-linux-gnu-readelf -hW $obj | awk '/Start of section headers/ { print $5 }')
        put32 $obj $((shoff + 40 * $(scn_field $obj .text 1) + 8)) 4 $order ;;
      *) $cc $flags -D$name "$src/code.S" -o $obj || { bad "$name $order: assembly"; continue; } ;;
    esac
    at=$(sym $obj dmg 2> /dev/null)
    msg=${msg//@WHERE@/$(where $obj 2> /dev/null)}
    msg=${msg//@AT@/$(hex ${at:-0})}
    msg=${msg//@ENTRY@/$(rel_index $obj ${at:-0})}
    msg=${msg//@TEXTSIZE@/$(hex $((0x$(scn_field $obj .text 6))))}
    # beq $3, $0, -4096: 4096 words back from the word after the branch.
    msg=${msg//@BACK@/$(hex $((4096 * 4 - ${at:-0} - 4)))}
    msg=${msg//@TARGET@/$(hex $((${at:-0} + 8)))}
    msg=${msg//@MARK@/$(hex $(($(sym $obj helper) + 4 + 0x100000)))}
    msg=${msg//@FAR@/$(hex $(sym $obj far 2> /dev/null))}
    msg=${msg//@HELPER@/$(hex $(sym $obj helper))}
    if [ $kind = shared ]; then opts=(-shared); else opts=(-e main); fi
    rm -f $name.out
    "$telmar" -elf "${opts[@]}" -o $name.out $obj > $name.txt 2>&1
    st=$?
    cases=$((cases + 1))
    [ $st = 1 ] || bad "$name $order: status $st"
    [ -e $name.out ] && bad "$name $order: an output was left"
    grep -qiE 'assertion failed|internal|AddressSanitizer|runtime error' $name.txt && bad "$name $order: a fault"
    # DATA_PAST_GOT is no format error: its data are only too large; a word
    # past MIPS I is refused as code the conversion does not take.
    prefix="Object file format error in: $obj: "
    [ $name = DATA_PAST_GOT ] || [ $name = WORD_NOT_MIPS1 ] && prefix="$obj: "
    grep -qxF "$prefix$msg" $name.txt || { bad "$name $order: message, wanted: $prefix$msg"; cat $name.txt; }
  done < <(cases_table)
done

[ $fail = 0 ] && echo "$cases damaged objects refused with their messages"
exit $fail
