#!/bin/bash
# -excpt: .prologue and .edata make the exception data (.xdata) and one
# five-word .pdata entry per non-leaf procedure (start, end, handler, handler
# data, end of the prologue) with their relocations, as objdump -x -r shows;
# a leaf procedure gets none.  Without -excpt the same input has neither
# section, even though the call makes the procedure non-leaf.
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

printf 'file 1 "x.c"\nproc 10 f\nendproc\nproc 11 g\nendproc\nextern 12 h proc\nstatic 13 hd\nendfile\n' > x.sym
"$bin/testsupport/symtab/mksymt" x.sym x.T || fail mksymt
# f: addiu (the prologue ends after it, at 4), jal h and its slot, jr and its
# slot: 0x14 bytes.  g: jr and its slot.  hd: one word 7 in .xdata.
"$txt" /dev/stdin x.G <<'EOF' || fail txt2binasm
.verstamp #3
.text
.loc #1 #3
.ent @10
label @10
addu frri $29 $29 #-8
.prologue #1
.edata @12 #1 #13
jal fa @12
j fr $31
.end @10
.ent @11
label @11
j fr $31
.end @11
.edata #0
label @13
.word #7 #1
EOF

"$ostrel" -excpt -O1 -o x.o x.G 2> x.err || fail "ostrel -excpt: $(cat x.err)"
dump=$(mips-linux-gnu-objdump -b ecoff-bigmips -x -r -s x.o)
words() {  # the contents of section $1 as words
  awk -v s="$1" '/^Contents of section/ { on = ($4 == s ":") ; next }
                 on && /^ [0-9a-f]+ / { printf "%s %s %s %s ", $2, $3, $4, $5 }' <<< "$dump"
}
relocs() {  # "offset type value;" of section $1
  awk -v s="$1" '/^RELOCATION RECORDS FOR/ { on = ($4 == "[" s "]:") ; next }
                 on && /^[0-9a-f]+ / { printf "%s %s %s;", $1, $2, $3 } on && /^$/ { on = 0 }' <<< "$dump"
}
grep -qE '^ +[0-9]+ \.xdata +00000010 ' <<< "$dump" || fail ".xdata: $dump"
grep -qE '^ +[0-9]+ \.pdata +00000020 ' <<< "$dump" || fail ".pdata: $dump"
[[ $(words .xdata) == "00000007 "* ]] || fail ".xdata words: $(words .xdata)"
# f's entry only, made when the list scheduler writes f's .end; the data
# word holds hd's address (the start of .xdata, right after the 0x20 bytes
# of text), which objdump shows as .xdata less its address.
[[ $(words .pdata) == "00000000 00000014 00000000 00000020 00000004 00000000 00000000 00000000 " ]] ||
  fail ".pdata words: $(words .pdata)"
[[ $(relocs .pdata) == "00000000 REFWORD .text;00000004 REFWORD .text;00000008 REFWORD h;0000000c REFWORD .xdata-0x00000020;00000010 REFWORD .text;" ]] ||
  fail ".pdata relocations: $(relocs .pdata)"

"$ostrel" -O1 -o plain.o x.G 2> plain.err || fail "ostrel: $(cat plain.err)"
mips-linux-gnu-objdump -b ecoff-bigmips -h plain.o | grep -qE '\.(xdata|pdata)' && fail "sections without -excpt"

# Two non-leaf procedures: each gets its own entry, closed at its .end, on
# the list scheduler's path and on the classic reorganizer's (-oldreorg)
# alike.  f: addiu (prologue ends at 4), jal and slot, jr and slot, ends at
# 0x14.  g: two addiu (prologue ends at 0x1c), jal and slot, jr and slot,
# ends at 0x2c.  No .edata: handler and data words stay 0 and unrelocated.
"$txt" /dev/stdin y.G <<'EOF' || fail txt2binasm
.verstamp #3
.text
.loc #1 #3
.ent @10
label @10
addu frri $29 $29 #-8
.prologue #1
jal fa @12
j fr $31
.end @10
.ent @11
label @11
addu frri $29 $29 #-16
addu frri $29 $29 #16
.prologue #1
jal fa @12
j fr $31
.end @11
EOF
for path in "" -oldreorg; do
  "$ostrel" -excpt -O1 $path -t x.T -o y.o y.G 2> y.err || fail "ostrel -excpt $path: $(cat y.err)"
  [[ -s y.err ]] && fail "ostrel -excpt $path said: $(cat y.err)"
  dump=$(mips-linux-gnu-objdump -b ecoff-bigmips -x -r -s y.o)
  [[ $(words .pdata) == "00000000 00000014 00000000 00000000 00000004 00000014 0000002c 00000000 00000000 0000001c "* ]] ||
    fail "two procedures $path, .pdata words: $(words .pdata)"
  [[ $(relocs .pdata) == "00000000 REFWORD .text;00000004 REFWORD .text;00000010 REFWORD .text;00000014 REFWORD .text;00000018 REFWORD .text;00000024 REFWORD .text;" ]] ||
    fail "two procedures $path, .pdata relocations: $(relocs .pdata)"
done

((failures == 0)) && echo "all passed"
((failures == 0))
