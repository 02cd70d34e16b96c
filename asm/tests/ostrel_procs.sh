#!/bin/bash
# ostrel's symbol, procedure and mode directives: common, local common and
# external symbols by size against -G (their storage classes read back by
# objdump: 2 data, 3 bss, 6 undefined, 14 small bss, 15 small undefined),
# .globl, procedures with .ent/.end and -v, .set and .option.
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
blocks_of() {
  awk '/before reorganization/ { if (b != "") print b; b = "block:"; on = 1; next }
       /after reorganization/ { on = 0; next }
       on && /INST/ { sub(/^ INST [0-9]+: /, ""); split($0, a, "\t"); b = b " " a[1] }
       END { if (b != "") print b }' "$1"
}
# "name class" of each symbol objdump lists.
classes() {
  mips-linux-gnu-objdump -b ecoff-bigmips -t "$1" |
    awk '/^\[/ { for (i = 1; i < NF; i++) if ($i == "sc") c = $(i + 1); print $NF, c }' | tr '\n' ';'
}

mk comm <<'EOF2'
.asm0
sym @1 "a8"
sym @2 "a9"
sym @3 "a0"
sym @4 "e0"
sym @5 "e4"
sym @6 "d"
sym @7 "u"
.lcomm @1 #8
.lcomm @2 #9
.lcomm @3 #0
.extern @4 #0
.extern @5 #4
.data
label @6
.word #1 #1
.globl @6
.globl @7
.text
.word @4 #0 #1
.word @5 #0 #1
.word @7 #0 #1
.word @1 #0 #1
.word @2 #0 #1
EOF2
"$ostrel" -G 8 -o comm.o comm.G 2> comm.err || fail "comm: $(cat comm.err)"
# d (local data, then .globl) is an external of class data; u stays undefined.
# (objdump prints the classes of externals in decimal, of locals in hex.)
[[ $(classes comm.o) == "e0 6;e4 15;d 2;u 6;comm.o 1;a8 e;a9 3;a0 3;comm.o 1;" ]] || fail "classes: $(classes comm.o)"

# Two procedures: their names on one line under -v, their code in order.
printf 'file 1 "p.c"\nproc 10 f\nendproc\nproc 11 g\nendproc\nendfile\n' > p.sym
"$bin/testsupport/symtab/mksymt" p.sym procs.T || fail "mksymt"
mk procs <<'EOF2'
.verstamp #3
.text
.loc #1 #3
.ent @10
label @10
li fri $2 #42
j fr $31
.end @10
.ent @11
label @11
li fri $2 #7
j fr $31
.end @11
EOF2
err=$("$ostrel" -v -o procs.o procs.G 2>&1) || fail "procs: $err"
[[ $err == "ostrel: f g " ]] || fail "procs -v: '$err'"
dis=$(mips-linux-gnu-objdump -b ecoff-bigmips -d -z procs.o | awk '/^ *[0-9a-f]+:\t/ { printf "%s ", $2 }')
# Each li moves into its return's delay slot.
[[ $dis == "03e00008 2402002a 03e00008 24020007 "* ]] || fail "procs code: $dis"
[[ $(mips-linux-gnu-objdump -b ecoff-bigmips -d procs.o | grep -c ">:") == 2 ]] || fail "procs: two procedures expected"

# -p2: one profiling sequence per procedure, in the first block after its
# entry that opens with an instruction.
mk prof2 <<'EOF2'
.verstamp #3
.text
.ent @10
label @10
beq frrl $4 $5 @-1
li fri $2 #1
li fri $3 #1
beq frrl $4 $5 @-1
li fri $2 #2
label @-1
j fr $31
.end @10
.ent @11
label @11
beq frrl $4 $5 @-2
li fri $2 #7
label @-2
j fr $31
.end @11
EOF2
cp procs.T prof2.T
"$ostrel" -p2 -o prof2.o prof2.G 2> prof2.err || fail "prof2: $(cat prof2.err)"
[[ $(mips-linux-gnu-objdump -b ecoff-bigmips -r prof2.o | grep -c "JMPADDR.*_mcount") == 2 ]] ||
  fail "-p2: $(mips-linux-gnu-objdump -b ecoff-bigmips -d -r prof2.o)"

# .set noreorder in mid-block ends the block; the branch after it gets no
# delay-slot nop.  .set reorder at a block's start takes effect at once.
mk set <<'EOF2'
.asm0
li fri $2 #1
.set #2
li fri $3 #1
beq frrl $4 $5 @-1
.set #1
label @-1
j fr $31
EOF2
"$ostrel" -r -o set.o set.G > set.dump 2>&1 || fail "set: $(cat set.dump)"
[[ $(blocks_of set.dump) == "block: li
block: li beq
block: !# 25 jr nop" ]] || fail "set blocks: $(blocks_of set.dump)"

# Block boundaries drawn by directives: .align 3 after two labels gives
# them the alignment 8; a .word at a block's start leaves the block open;
# a .loc naming another file in mid-block ends it.  (The words are the
# reorganized ones: an li before a return fills its delay slot.)
words() {
  mips-linux-gnu-objdump -b ecoff-bigmips -d -z "$1" | awk '/^ *[0-9a-f]+:\t/ { printf "%s ", $2 }'
}
check_blocks() {  # NAME EXPECTED-BLOCKS EXPECTED-WORDS (fixture on stdin)
  mk "$1"
  "$ostrel" -r -o "$1.o" "$1.G" > "$1.dump" 2>&1 || fail "$1: $(cat "$1.dump")"
  [[ $(blocks_of "$1.dump") == "$2" ]] || fail "$1 blocks: $(blocks_of "$1.dump")"
  [[ $(words "$1.o") == "$3"* ]] || fail "$1 words: $(words "$1.o")"
}
check_blocks align "block: li
block: !# 25 !# 25
block: !# 11 li jr nop" "24020001 00000000 03e00008 24030001 " <<'EOF2'
.asm0
li fri $2 #1
label @-1
label @-2
.align #3
li fri $3 #1
j fr $31
EOF2
check_blocks wordstart "block: jr nop
block: !# 15 li jr nop" "03e00008 00000000 00000005 03e00008 24020001 " <<'EOF2'
.asm0
j fr $31
.word #5 #1
li fri $2 #1
j fr $31
EOF2
check_blocks locfile "block: li
block: li jr nop" "24020001 03e00008 24030001 " <<'EOF2'
.asm0
.loc #1 #5
li fri $2 #1
.loc #2 #7
li fri $3 #1
j fr $31
EOF2

# .option: level 2 against -O1 is taken with a warning; level 5 is refused.
mk option <<'EOF2'
.asm0
raw 00000000002f40000000000000000002
j fr $31
EOF2
err=$("$ostrel" -O1 -o option.o option.G 2>&1)
[[ $? == 0 && $err == "ostrel: Warning: , line 0: Binasm file dictates -O: 2" ]] || fail "option 2: $err"
mk option5 <<'EOF2'
.asm0
raw 00000000002f40000000000000000005
j fr $31
EOF2
err=$("$ostrel" -o option5.o option5.G 2>&1)
[[ $? == 1 && $err == "ostrel: Internal: , line 0: Unsupported option in binasm file" ]] || fail "option 5: $err"

((failures == 0)) && echo "all passed"
((failures == 0))
