#!/bin/bash
# ostrel as a program: the input it refuses (missing, empty, damaged, a
# first record of the wrong kind) with its messages and exit status; the
# first-record rule with and without a symbol table; the block boundaries
# the reader draws, shown by the -r block dumps; palvin's own files, which
# stop at their first record of a later assembler stage.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
src=${MIPS_SRC_DIR:?}
ostrel=$bin/asm/ostrel
txt=$bin/testsupport/binasm/txt2binasm
failures=0
find . -mindepth 1 -delete

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS EXPECTED-STDERR -- ostrel arguments
expect() {
  local name=$1 status=$2 want=$3
  shift 4
  local got st
  got=$("$ostrel" "$@" 2>&1 >/dev/null)
  st=$?
  [[ $st == "$status" ]] || fail "$name: status $st, expected $status ($got)"
  [[ $got == "$want" ]] || fail "$name: stderr
--- got
$got
--- expected
$want"
}

# mk NAME: writes NAME.G from the text on standard input.
mk() {
  "$txt" /dev/stdin "$1.G" || fail "txt2binasm $1"
}

# ---- input that is not there or not binasm ----
mkdir -p noargs && (cd noargs && expect "no arguments" 1 "ostrel: Error: , line 0: binasm: No such file or directory" --)
[[ -e noargs/b.out ]] && fail "no arguments: b.out written"
: > empty.G
expect "empty file" 1 "ostrel: Error: , line 0: Obsolete or corrupt binasm file: empty.G" -- -o empty.o empty.G
[[ -e empty.o ]] && fail "empty file: object written"
mk text <<<'.text'
expect "first record .text" 1 "ostrel: Error: , line 0: Obsolete or corrupt binasm file: text.G" -- -o text.o text.G
[[ -e text.o ]] && fail "first record .text: object written"

# ---- damaged files: every one a message and status 1, no object ----
corrupt="ostrel: Error: , line 0: Obsolete or corrupt binasm file"
while IFS='|' read -r name body; do
  printf '%b\n' "$body" | mk "$name"
  expect "$name" 1 "$corrupt: $name.G" -- -o "$name.o" "$name.G"
  [[ -e $name.o ]] && fail "$name: object written"
done <<'EOF_CASES'
cut|.asm0\nbytes 0102030405
cutfirst|bytes 0000000000000000
longsym|.asm0\nsym @1 #40\nraw 41414141414141414141414141414141
negsym|.asm0\nsym @1 #-1
kind62|.asm0\nkind62
kind63|.asm0\n.verstamp #3\nkind63
opcode400|.asm0\nop400 fri $2 #1
opcode511|.asm0\nop511 fr $31
reg100|.asm0\nli fri $100 #1
reg127|.asm0\nmove frr $2 $127
hugesym|.asm0\nlabel @2000000000
minsym|.asm0\nlabel @-2147483648
EOF_CASES
# dli's second record missing altogether.
mk dlilast <<'EOF2'
.asm0
raw 00000000001702980400800000000000
EOF2
expect "dli without its second record" 1 "$corrupt: dlilast.G" -- -o dlilast.o dlilast.G
# A second record whose register is out of range.
mk dlireg <<'EOF2'
.asm0
raw 00000000001702980400800000000000
raw 000000000017029afe00800000000001
EOF2
expect "dli second register" 1 "$corrupt: dlireg.G" -- -o dlireg.o dlireg.G

# cia's text is passed over, never read as records.
mk cia <<'EOF2'
.asm0
cia fri "raw text that would read as records if taken for them"
j fr $31
EOF2
expect "cia" 1 "ostrel: Error: , line 0: instruction cannot be assembled: cia" -- -o cia.o cia.G
[[ -e cia.o ]] && fail "cia: object written"

# ---- the first-record rule ----
mk first <<'EOF2'
.asm0
sym @3 "f"
label @3
li fri $2 #7
j fr $31
EOF2
expect "first-pass input with -t" 0 \
  "ostrel: Warning: , line 0: Because file contains iasm0 directive, -t option is ignored: first.G" -- -t none.T -o first.o first.G
[[ -s first.o ]] || fail "first-pass input: no object"
mips-linux-gnu-objdump -b ecoff-bigmips -d -M no-aliases first.o > first.dis 2>&1 || fail "objdump first.o"
grep -q "24020007.*addiu.*v0,zero,7" first.dis || fail "first.o: li missing: $(cat first.dis)"
grep -q "03e00008.*jr.*ra" first.dis || fail "first.o: jr missing"

mk stamp <<'EOF2'
.verstamp #3
j fr $31
EOF2
expect "palvin input without its table" 1 "ostrel: Error: , line 0: stamp.T: No such file or directory" -- -o stamp.o stamp.G
[[ -e stamp.o ]] && fail "unreadable .T: object written"
printf 'file 1 "s.c"\nendfile\n' > stamp.sym
"$bin/testsupport/symtab/mksymt" stamp.sym stamp.T || fail "mksymt"
expect "palvin input with its table" 0 "" -- -o stamp.o stamp.G
[[ -s stamp.o ]] || fail "stamp.o not written"
mk stamp2 <<'EOF2'
.verstamp #2
j fr $31
EOF2
cp stamp.T stamp2.T
expect "version stamp 2" 0 "ostrel: Warning: , line 0: version stamps wrong in binasm file" -- -o stamp2.o stamp2.G
expect "version stamp 2 with -w2" 1 "ostrel: Warning: , line 0: version stamps wrong in binasm file" -- -w2 -o stamp2.o stamp2.G

# ---- block boundaries, frame records and the set warnings (-r dumps) ----
# One line per block before scheduling: its records, pseudo entries as
# "# kind", instructions by mnemonic, "!" for an unmovable one.
blocks_of() {
  awk '/before reorganization/ { if (b != "") print b; b = "block:"; on = 1; next }
       /after reorganization/ { on = 0; next }
       on && /INST/ { sub(/^ INST [0-9]+: /, ""); split($0, a, "\t"); b = b " " a[1] }
       END { if (b != "") print b }' "$1"
}
mk blocks <<'EOF2'
.verstamp #3
label @-1
label @-2
li fri $2 #1
label @-3
syscall fi
.nop
.nop
j fr $31
EOF2
cp stamp.T blocks.T
"$ostrel" -NR -r -o blocks.o blocks.G > blocks.dump 2> blocks.err || fail "blocks: $(cat blocks.err)"
want="block: !# 25 !# 25 li
block: !# 25 syscall
block: !nop !nop jr"
[[ $(blocks_of blocks.dump) == "$want" ]] || fail "blocks: $(blocks_of blocks.dump)"

# Frame records of palvin's input become pseudo entries of the block (the
# symbol tables then refuse a frame outside a procedure).
mk frames <<'EOF2'
.verstamp #3
.frame #24 #0x7ff00000
.mask #-2147483648 #-4
.fmask #3 #-8
j fr $31
EOF2
cp stamp.T frames.T
"$ostrel" -NR -r -o frames.o frames.G > frames.dump 2> frames.err
[[ $(blocks_of frames.dump) == "block: !# 9 !# 7 !# 8 jr" ]] || fail "frames: $(blocks_of frames.dump)"

# The 281st instruction entry ends its block; the labels before them do not
# count.
{
  echo ".asm0"
  echo "label @-1"
  for ((i = 0; i < 282; i++)); do echo "li fri \$2 #$i"; done
  echo "j fr \$31"
} | mk full
"$ostrel" -NR -r -o full.o full.G > full.dump 2> full.err || fail "full: $(cat full.err)"
blocks_of full.dump | awk '{ n = 0; for (i = 2; i <= NF; i++) if ($i == "li" || $i == "jr") n++; print n }' > full.counts
[[ $(tr '\n' ' ' < full.counts) == "281 2 " ]] || fail "full block: $(tr '\n' ' ' < full.counts)"

# .frame from first-pass input with no procedure.
mk frame <<'EOF2'
.asm0
.frame #24 #0
.mask #1 #0
.fmask #1 #0
j fr $31
EOF2
expect "frame without .ent" 1 "ostrel: Error: , line 0: .frame without .ent
ostrel: Error: , line 0: .mask without .ent
ostrel: Error: , line 0: .fmask without .ent" -- -o frame.o frame.G

# An instruction beyond the level asked for.
mk mark2 <<'EOF2'
.asm0
beql frrl $4 $5 @-1
label @-1
j fr $31
EOF2
expect "Mark II warning" 0 "ostrel: Warning: , line 0: Mark II opcode used without -mips2" -- -o mark2.o mark2.G
expect "Mark II with -mips2" 0 "" -- -mips2 -o mark2.o mark2.G
# With reordering on, a block ending in a branch gets its delay-slot nop;
# after a branch-likely that nop may not move.
"$ostrel" -mips2 -r -o mark2r.o mark2.G > mark2.dump 2>&1 || fail "mark2 -r"
[[ $(blocks_of mark2.dump) == "block: beql !nop
block: !# 25 jr nop" ]] || fail "delay-slot nops: $(blocks_of mark2.dump)"

# ---- operand forms (words worked out by hand from the encodings) ----
words_of() {
  mips-linux-gnu-objdump -b "${2:-ecoff-bigmips}" -d -z "$1" | awk '/^ *[0-9a-f]+:\t/ { printf "%s ", $2 }'
}
# same_words GOT WANT: GOT is WANT, then only the zero words that pad the
# text to its 16-byte alignment.
same_words() {
  [[ $1 == "$2"* ]] && [[ -z $(tr -d '0 ' <<<"${1#"$2"}") ]]
}
# assemble NAME "OPTIONS" EXPECTED-WORDS [EXPECTED-STDERR]: NAME.G from stdin.
assemble() {
  local name=$1 options=$2 want=$3 err=${4:-}
  mk "$name"
  local got
  # shellcheck disable=SC2086
  got=$("$ostrel" $options -o "$name.o" "$name.G" 2>&1)
  [[ $got == "$err" ]] || fail "$name: stderr $got"
  same_words "$(words_of "$name.o")" "$want" || fail "$name: words $(words_of "$name.o"), expected $want"
}
assemble jal31 -NR "03e0f809 " "ostrel: Warning: , line 0: JAL should not use \$31 alone or any register twice" <<'EOF2'
.asm0
jal fr $31 $none
EOF2
assemble abs -NR "04410002 00000000 00021022 03e00008 " <<'EOF2'
.asm0
abs fr $2
j fr $31
EOF2
# In reorder mode the classic reorganizer needs no nop between mult and the
# return: the return's delay slot gets the one nop, as GNU as writes it.
assemble mult -oldreorg "00850018 03e00008 00000000 " <<'EOF2'
.asm0
mult frr $4 $5
j fr $31
EOF2
# The list scheduler moves the independent mult into the return's slot.
"$ostrel" -o mults.o mult.G || fail "mult: list scheduler"
[[ $(words_of mults.o) == "03e00008 00850018 "* ]] || fail "mult: list scheduler words $(words_of mults.o)"
mtc1d='.asm0
mtc1.d frr $4 $f2'
assemble mtc1d_eb -NR "44841800 44851000 " <<<"$mtc1d"
assemble mtc1d_m "-NR -M" "44841000 44851800 " <<<"$mtc1d"
mk mtc1d_el <<<"$mtc1d"
"$ostrel" -NR -EL -o mtc1d_el.o mtc1d_el.G || fail "mtc1d_el"
"$bin/testsupport/ecoffel/ecoffel" mtc1d_el.o mtc1d_el_le.o || fail "ecoffel"
same_words "$(words_of mtc1d_el_le.o ecoff-littlemips)" "44841000 44851800 " ||
  fail "mtc1d -EL: $(words_of mtc1d_el_le.o ecoff-littlemips)"
assemble dli_short -NR "3c027fff 3442ffff " <<'EOF2'
.asm0
dli fri $2 #0 #2147483647
EOF2
assemble dli_long "-NR -mips3" "3c020000 34420001 00021438 34420000 00021438 34420002 " <<'EOF2'
.asm0
dli fri $2 #1 #2
EOF2
mk dli_mips1 <<'EOF2'
.asm0
dli fri $2 #1 #2
EOF2
expect "dli of 64 bits on MIPS I" 1 "ostrel: Error: , line 0: dli of a 64-bit value needs -mips3" -- -o dli_mips1.o dli_mips1.G
# abs keeps its three entries in place (sub from $0 is listed as neg); the
# delay-slot nop of the jr is free to move.
"$ostrel" -r -o abs_r.o abs.G > abs.dump 2>&1 || fail "abs -r"
[[ $(blocks_of abs.dump) == "block: !bgez !nop !neg jr nop" ]] || fail "abs flags: $(blocks_of abs.dump)"

# ---- the profiling sequence: every block that opens with an instruction ----
mk prof <<'EOF2'
.asm0
li fri $2 #1
beq frrl $4 $5 @-1
li fri $2 #2
label @-1
li fri $3 #3
j fr $31
EOF2
"$ostrel" -p3 -o prof.o prof.G || fail "prof"
mips-linux-gnu-objdump -b ecoff-bigmips -d -r prof.o > prof.dis
# Blocks: li/beq, li, the label's block: two open with an instruction.
[[ $(grep -c "JMPADDR.*_mcount" prof.dis) == 2 ]] || fail "profiling relocations: $(cat prof.dis)"
[[ $(grep -c "jal" prof.dis) == 2 ]] || fail "profiling calls: $(cat prof.dis)"
grep -q "03e00821.*move.*at,ra" prof.dis || fail "profiling: return address not kept in at"
grep -q "27bdfff8.*addiu.*sp,sp,-8" prof.dis || fail "profiling: stack not adjusted"

# ---- palvin's programs assemble whole, without a message ----
# (they run under qemu in the ostrel_suite tests.)
for u in "$src"/codegen/tests/programs/*.u; do
  name=$(basename "$u" .u)
  sym=${u%.u}.sym
  { "$bin/testsupport/ucode/ucasm" "$u" "$name.F" && "$bin/testsupport/symtab/mksymt" "$sym" "$name.T"; } ||
    { fail "fixtures of $name"; continue; }
  for endian in EB EL; do
    flags=()
    [[ $endian == EL ]] && flags=(-EL)
    cp "$name.T" "$name$endian.T"
    "$bin/codegen/palvin" "${flags[@]}" -O2 -o "$name$endian.G" "$name.F" > /dev/null 2>&1 ||
      { fail "palvin $name"; continue; }
    got=$("$ostrel" "${flags[@]}" -O2 -o "$name$endian.o" "$name$endian.G" 2>&1)
    st=$?
    [[ $st == 0 ]] || fail "$name $endian: status $st"
    [[ -z $got ]] || fail "$name $endian: $got"
    [[ -s $name$endian.o ]] || fail "$name $endian: no object"
  done
done

((failures == 0)) && echo "all passed"
((failures == 0))
