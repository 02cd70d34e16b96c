#!/bin/bash
# Conditional branches whose label lies more than 32K words away go through
# stubs behind their procedure: forward and backward, a linking bltzal, the
# floating-point bc1t and bc1f (the stub tests the condition bit), with
# the stubs made at .end and at the end of the input, through the list
# scheduler and the classic reorganizer.  The text runs under qemu-mips and
# qemu-mipsel at 0x10000000, where the jumps' 26-bit fields need no
# relocation; each call prints '1' when $2 holds the value worked out below.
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
# F3: $2 = 11, c.lt.s (float)$4 < 0, bc1t far: taken 11+200, not taken 11+2.
# F4: $2 = 13, c.eq.s (float)$4 == 0, bc1f far: taken 13+300, not taken 13+2.
# The table at the text's start: j Fk and its slot, 8 bytes an entry.
fixture() {  # $1: "end" wraps the code in .ent/.end
  echo ".asm0"
  [[ $1 == end ]] && echo ".ent @-20"
  cat <<'EOF'
label @-20
j fa @-10
j fa @-11
j fa @-12
j fa @-13
j fa @-14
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
label @-13
li fri $2 #11
mtc1 frr $4 $f0
cvt.s.w frr $f0 $f0
mtc1 frr $0 $f2
c.lt.s frr $f0 $f2
bc1t fl @-6
addu frri $2 $2 #2
j fr $31
label @-14
li fri $2 #13
mtc1 frr $4 $f0
cvt.s.w frr $f0 $f0
mtc1 frr $0 $f2
c.eq.s frr $f0 $f2
bc1f fl @-7
addu frri $2 $2 #2
j fr $31
.space #132000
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
  "3 -3 211" "3 0 13" "3 5 13"
  "4 0 15" "4 7 313" "4 -2 313"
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
# A far branch whose delay slot (noreorder) changes the register it tests:
# the stub would test the new value, so ostrel refuses it.
printf '.asm0\n.set #2\nbeq frrl $4 $0 @-1\naddu frri $4 $4 #1\n.set #1\nj fr $31\n.space #132000\nlabel @-1\nj fr $31\n' |
  "$txt" /dev/stdin slot.G || fail "txt2binasm slot"
"$ostrel" -o slot.o slot.G > slot.log 2>&1 && fail "slot: a far branch with a conflicting delay slot was accepted"
grep -q "Error: .*far branch's delay slot changes the register it tests" slot.log || fail "slot: $(head -3 slot.log)"
# The same for bc1t with a comparison in its slot: the stub would test the
# new condition bit.
printf '.asm0\n.set #2\nbc1t fl @-1\nc.eq.s frr $f0 $f2\n.set #1\nj fr $31\n.space #132000\nlabel @-1\nj fr $31\n' |
  "$txt" /dev/stdin fslot.G || fail "txt2binasm fslot"
"$ostrel" -o fslot.o fslot.G > fslot.log 2>&1 && fail "fslot: a far bc1t with a comparison in its slot was accepted"
grep -q "Error: .*far branch's delay slot changes the register it tests" fslot.log || fail "fslot: $(head -3 fslot.log)"
((failures == 0)) && echo "all passed"
((failures == 0))
