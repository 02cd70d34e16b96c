#!/bin/bash
# Conditional branches whose label lies more than 32K words away go through
# stubs behind their procedure: forward and backward, a linking bltzal, the
# floating-point bc1t and bc1f (the stub tests the condition bit), with
# the stubs made at .end and at the end of the input, through the list
# scheduler and the classic reorganizer.  A far branch whose delay slot
# changes a register it tests (written so under noreorder, put there by the
# schedulers' fill from the next block or by the peephole pass) still tests
# the old value: the word moves into the stub, behind the test.  The text
# runs under qemu-mips and qemu-mipsel at 0x10000000, where the jumps' 26-bit
# fields need no relocation; each call prints '1' when $2 holds the value
# worked out below.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
ostrel=$bin/asm/ostrel
txt=$bin/testsupport/binasm/txt2binasm
ecoffel=$bin/testsupport/ecoffel/ecoffel
failures=0
find . -mindepth 1 -delete

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# F0: $2 = 1, beq $4,$0 far forward: taken 1+16, not taken 1+4.
# F1: $2 = 3, j to M past the gap; M: bne $4,$0 far backward to B: taken
#     3+64, not taken 3+32.
# F2: $2 = 7, bltzal $4 far: the call returns behind its slot, then +1:
#     taken 7+100+1 (the callee adds 100), not taken 7+1.
# Delay slots that change what the far branch tests (a is $4; each branch
# taken with the old a but not with the new one, or the other way round):
# F3: $2 = 11, $9 = 5, noreorder beq $4,$9 / addu $4,$4,1: taken
#     11+(a+1)+100, not taken 11+(a+1).
# F4: $2 = 13, $9 = 7, noreorder bne $9,$4 (the second register) / addu
#     $4,$4,1: taken 13+200+(a+1), not taken 13+(a+1).
# F5-F8: $2 = 17, 19, 23, 29; noreorder blez / addu $4,$4,-3, bgtz / +3,
#     bltz / +3, bgez / -3: taken base+1000+(a+d), not taken base+(a+d).
# F9, F10: $2 = 31, 37; noreorder bltzal / addu $4,$4,3, bgezal / -3, the
#     call returning behind the slot: taken base+500+(a+d), not taken
#     base+(a+d).
# F11: $2 = 41, blt $4,$9 with $9 = 10 (slt $at; bne $at) in a block of
#     its own, followed by a block that starts with lui $at (addu
#     $2,$2,65536): the fill from the next block puts the lui in the slot at
#     -O1 and above.  Taken 41+7, not taken 41+65536.
# F12: $2 = 43, the same, but the next block starts at label L, which F13
#     enters directly: no fill.  Taken 43+7; not taken, and F13: a+65536.
# F14: $2 = 47, $9 = 4, move $8,$4 / addu $4,$4,1 / bne $8,$9: the peephole
#     pass tests $4 and moves the addu into the slot.  Taken 47+9+(a+1), not
#     taken 47+(a+1).
# F15: $2 = 53, $9 = 2, backward noreorder bne $4,$9 / addu $4,$4,1 behind
#     the gap: taken 53+11+(a+1), not taken 53+(a+1).
# F16: $2 = 11, c.lt.s (float)$4 < 0, bc1t far: taken 11+200, not taken 11+2.
# F17: $2 = 13, c.eq.s (float)$4 == 0, bc1f far: taken 13+300, not taken 13+2.
# The table at the text's start: j Fk and its slot, 8 bytes an entry.
fixture() {  # $1: "end" wraps the code in .ent/.end
  echo ".asm0"
  [[ $1 == end ]] && echo ".ent @-20"
  cat <<'EOF'
label @-20
j fa @-10
j fa @-11
j fa @-12
j fa @-30
j fa @-31
j fa @-32
j fa @-33
j fa @-34
j fa @-35
j fa @-36
j fa @-37
j fa @-38
j fa @-39
j fa @-40
j fa @-41
j fa @-42
j fa @-43
j fa @-44
label @-43
li fri $2 #11
mtc1 frr $4 $f0
cvt.s.w frr $f0 $f0
mtc1 frr $0 $f2
c.lt.s frr $f0 $f2
bc1t fl @-6
addu frri $2 $2 #2
j fr $31
label @-44
li fri $2 #13
mtc1 frr $4 $f0
cvt.s.w frr $f0 $f0
mtc1 frr $0 $f2
c.eq.s frr $f0 $f2
bc1f fl @-7
addu frri $2 $2 #2
j fr $31
label @-10
li fri $2 #1
beq frrl $4 $0 @-2
addu frri $2 $2 #4
j fr $31
label @-11
li fri $2 #3
j fa @-3
label @-4
addu frri $2 $2 #64
j fr $31
label @-12
move frr $16 $31
li fri $2 #7
bltzal frl $4 @-5
addu frri $2 $2 #1
move frr $31 $16
j fr $31
label @-30
li fri $2 #11
li fri $9 #5
.set #2
beq frrl $4 $9 @-50
addu frri $4 $4 #1
.set #1
addu frrr $2 $2 $4
j fr $31
label @-31
li fri $2 #13
li fri $9 #7
.set #2
bne frrl $9 $4 @-51
addu frri $4 $4 #1
.set #1
addu frrr $2 $2 $4
j fr $31
label @-32
li fri $2 #17
.set #2
blez frl $4 @-52
addu frri $4 $4 #-3
.set #1
addu frrr $2 $2 $4
j fr $31
label @-33
li fri $2 #19
.set #2
bgtz frl $4 @-52
addu frri $4 $4 #3
.set #1
addu frrr $2 $2 $4
j fr $31
label @-34
li fri $2 #23
.set #2
bltz frl $4 @-52
addu frri $4 $4 #3
.set #1
addu frrr $2 $2 $4
j fr $31
label @-35
li fri $2 #29
.set #2
bgez frl $4 @-52
addu frri $4 $4 #-3
.set #1
addu frrr $2 $2 $4
j fr $31
label @-36
move frr $16 $31
li fri $2 #31
.set #2
bltzal frl $4 @-53
addu frri $4 $4 #3
.set #1
addu frrr $2 $2 $4
move frr $31 $16
j fr $31
label @-37
move frr $16 $31
li fri $2 #37
.set #2
bgezal frl $4 @-53
addu frri $4 $4 #-3
.set #1
addu frrr $2 $2 $4
move frr $31 $16
j fr $31
label @-38
li fri $2 #41
label @-58
li fri $9 #10
blt frrl $4 $9 @-54
addu frri $2 $2 #65536
j fr $31
label @-39
li fri $2 #43
label @-59
li fri $9 #10
blt frrl $4 $9 @-54
label @-40
addu frri $2 $4 #65536
j fr $31
label @-41
li fri $2 #47
li fri $9 #4
move frr $8 $4
addu frri $4 $4 #1
bne frrl $8 $9 @-55
addu frrr $2 $2 $4
j fr $31
label @-42
li fri $2 #53
li fri $9 #2
j fa @-56
label @-57
addu frri $2 $2 #11
addu frrr $2 $2 $4
j fr $31
.space #132000
label @-50
addu frrr $2 $2 $4
addu frri $2 $2 #100
j fr $31
label @-51
addu frri $2 $2 #200
addu frrr $2 $2 $4
j fr $31
label @-52
addu frri $2 $2 #1000
addu frrr $2 $2 $4
j fr $31
label @-53
addu frri $2 $2 #500
j fr $31
label @-54
addu frri $2 $2 #7
j fr $31
label @-55
addu frri $2 $2 #9
addu frrr $2 $2 $4
j fr $31
label @-56
.set #2
bne frrl $4 $9 @-57
addu frri $4 $4 #1
.set #1
addu frrr $2 $2 $4
j fr $31
label @-2
addu frri $2 $2 #16
j fr $31
label @-3
bne frrl $4 $0 @-4
addu frri $2 $2 #32
j fr $31
label @-5
addu frri $2 $2 #100
j fr $31
label @-6
addu frri $2 $2 #200
j fr $31
label @-7
addu frri $2 $2 #300
j fr $31
EOF
  [[ $1 == end ]] && echo ".end @-20"
  return 0
}

# "entry a expected" per call.
calls=(
  "0 0 17" "0 5 5" "0 -1 5"
  "1 0 35" "1 9 67" "1 -9 67"
  "2 -3 108" "2 0 8" "2 4 8"
  "3 5 117" "3 4 16"
  "4 6 220" "4 7 21"
  "5 0 1014" "5 2 16"
  "6 1 1023" "6 -2 20"
  "7 -1 1025" "7 0 26"
  "8 1 1027" "8 -1 25"
  "9 -1 533" "9 0 34"
  "10 1 535" "10 -1 33"
  "11 3 48" "11 12 65577"
  "12 3 50" "12 12 65548" "13 5 65541"
  "14 0 57" "14 4 52"
  "15 1 66" "15 2 56"
  "16 -3 211" "16 0 13" "16 5 13"
  "17 0 15" "17 7 313" "17 -2 313"
)

start_source() {
  printf '\t.set noreorder\n\t.text\n\t.globl __start\n__start:\n\tla $17, buf\n'
  for c in "${calls[@]}"; do
    read -r e a x <<< "$c"
    printf '\tli $4, %s\n\tla $25, fix + %d\n\tjalr $25\n\tnop\n' "$a" $((8 * e))
    printf '\tli $8, %s\n\txor $8, $8, $2\n\tsltiu $8, $8, 1\n\taddiu $8, $8, 48\n\tsb $8, 0($17)\n' "$x"
    printf '\tli $4, 1\n\tmove $5, $17\n\tli $6, 1\n\tli $2, 4004\n\tsyscall\n'
  done
  printf '\tli $4, 0\n\tli $2, 4001\n\tsyscall\n\t.data\nbuf:\t.word 0\n'
  printf '\t.section .fix,"ax"\nfix:\t.incbin "fix.text"\n'
}

for where in end eof; do
  fixture "$where" | "$txt" /dev/stdin "$where.G" || fail "txt2binasm $where"
  # The stubs and the jump into them, read back by objdump: the far beq
  # became a jump, and the stub behind the gap re-creates it with offset 3.
  "$ostrel" -O2 -o "$where.o" "$where.G" > "$where.log" 2>&1 || fail "ostrel $where: $(head -3 "$where.log")"
  dis=$(mips-linux-gnu-objdump -b ecoff-bigmips -d "$where.o")
  grep -qE "2[0-9a-f]{4}:\s+10800003\s+beqz\s+a0," <<< "$dis" || fail "$where: no beqz stub behind the gap"
  grep -qE "2[0-9a-f]{4}:\s+04800003\s+bltz\s+a0," <<< "$dis" || fail "$where: bltzal's stub does not test with bltz"
  grep -qE ":\s+0c00[0-9a-f]{4}\s+jal\s" <<< "$dis" || fail "$where: the far bltzal is not a jal into its stub"
  grep -qE "2[0-9a-f]{4}:\s+45010003\s+bc1t\s" <<< "$dis" || fail "$where: no bc1t stub behind the gap"
  grep -qE "2[0-9a-f]{4}:\s+45000003\s+bc1f\s" <<< "$dis" || fail "$where: no bc1f stub behind the gap"
  for el in 0 1; do
    for opts in "-O0" "-O2" "-O2 -oldreorg" "-O1 -mips2"; do
      tag=$where$el${opts// /}
      flags=()
      ((el)) && flags=(-EL)
      # shellcheck disable=SC2086
      "$ostrel" "${flags[@]}" $opts -o "$tag.o" "$where.G" > "$tag.log" 2>&1 || {
        fail "ostrel $tag: $(head -3 "$tag.log")"
        continue
      }
      obj=$tag.o bfd=ecoff-bigmips cross=mips-linux-gnu- qemu=qemu-mips
      if ((el)); then
        "$ecoffel" "$tag.o" "le$tag.o" > /dev/null 2>&1 || fail "ecoffel $tag"
        obj=le$tag.o bfd=ecoff-littlemips cross=mipsel-linux-gnu- qemu=qemu-mipsel
      fi
      mips-linux-gnu-objcopy -I $bfd -O binary -j .text "$obj" fix.text || fail "objcopy $tag"
      start_source > "s$tag.s"
      ${cross}as -march=mips1 -mabi=32 -o "s$tag.o" "s$tag.s" &&
        ${cross}ld -e __start --section-start=.fix=0x10000000 -o "p$tag" "s$tag.o" || {
        fail "GNU tools $tag"
        continue
      }
      out=$($qemu "./p$tag")
      want=$(printf '1%.0s' "${calls[@]}")
      [[ $out == "$want" ]] || fail "$tag: printed $out, want $want"
    done
  done
done
# The stub of F3 as objdump reads it: the slot of the jump into it is a nop,
# and the stub tests before the slot's word: beq a0,t1,+3 / addiu a0,a0,1.
"$ostrel" -O2 -o slot.o end.G > slot.log 2>&1 || fail "ostrel slot: $(head -3 slot.log)"
dis=$(mips-linux-gnu-objdump -b ecoff-bigmips -d slot.o)
stub=$(grep -E "^\s+2[0-9a-f]{4}:\s+10890003\s+beq\s+a0,t1," <<< "$dis" | awk '{print $1}' | tr -d :)
if [[ -z $stub ]]; then
  fail "slot: no beq a0,t1 stub"
else
  grep -A1 -E "^\s+$stub:" <<< "$dis" | grep -qE "24840001\s+addiu\s+a0,a0,1" ||
    fail "slot: the stub's slot does not hold the addiu"
  grep -A1 -E "\sj\s+0x$stub\$" <<< "$dis" | tail -1 | grep -qE "\s00000000\s+nop" ||
    fail "slot: the jump into the stub is not followed by a nop"
fi
# F11's lui $at: in the slot of its jump at -O2, and moved into the stub.
grep -A1 -E "^\s+2[0-9a-f]{4}:\s+14200003\s+bnez\s+at," <<< "$dis" | grep -qE "3c010001\s+lui\s+at,0x1" ||
  fail "slot: no bnez at stub whose slot holds lui at,0x1"
# Under noreorder a label may be bound to the slot itself: code jumping
# there runs the word, so it cannot leave; ostrel refuses such a branch.
printf '.asm0\n.set #2\nbeq frrl $4 $0 @-1\nlabel @-2\naddu frri $4 $4 #1\n.set #1\nj fr $31\n.space #132000\nlabel @-1\nj fa @-2\n' |
  "$txt" /dev/stdin label.G || fail "txt2binasm label"
"$ostrel" -o label.o label.G > label.log 2>&1 && fail "label: a far branch with a labelled conflicting slot was accepted"
grep -q "Error: .*far branch's delay slot changes the register it tests" label.log || fail "label: $(head -3 label.log)"
# A far bc1t with a comparison in its slot (noreorder): the comparison moves
# into the stub, behind the test of the old condition bit.
printf '.asm0\n.set #2\nbc1t fl @-1\nc.eq.s frr $f0 $f2\n.set #1\nj fr $31\n.space #132000\nlabel @-1\nj fr $31\n' |
  "$txt" /dev/stdin fslot.G || fail "txt2binasm fslot"
"$ostrel" -o fslot.o fslot.G > fslot.log 2>&1 || fail "fslot: $(head -3 fslot.log)"
grep -A1 -E "^\s+2[0-9a-f]{4}:\s+45010003\s+bc1t\s" <<< "$(mips-linux-gnu-objdump -b ecoff-bigmips -d fslot.o)" |
  grep -qE "46020032\s+c.eq.s" || fail "fslot: the bc1t stub's slot does not hold the comparison"
((failures == 0)) && echo "all passed"
((failures == 0))
