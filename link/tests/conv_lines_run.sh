#!/bin/bash
# Line numbers of converted code end to end: a relocation-free program
# written as a MIPS COFF object whose line table gives every word a line of
# its own (100 + its index), linked by telmar into dynamic executables with
# rescheduling on, -reorg1, -remove, -noremove, -noreorg and -noro naming
# the object.  Each runs under qemu as GNU ld's static link does, -reorginfo
# prints the instruction counts, and the output's line table, read back
# through libobj's navigation and the platform's line walk and by GNU
# objdump from the procedure descriptors, gives each word
# a line of the input, every word the conversion left alone and that occurs
# once the line of the word it came from, each word found once in both the
# rescheduled text and the text kept in order the same line in both, and,
# when nothing is rescheduled, lines in input order.  A program from the
# cross compiler, with relocations, runs converted with and without
# rescheduling.  GNU as, assembling each rescheduled text again with
# reordering on, adds no word to it: no hazard is left.
set -u
telmar=$1 mkcoffobj=$2 linewalk=$3
root=/usr/mips-linux-gnu
fail=0
bad() { echo "FAIL: $*"; fail=1; }

cat > lines.s <<'EOF'
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	bal	Lsum
	li	$a0, 10
	move	$s0, $v0
	bal	Lfact
	li	$a0, 4
	addu	$a0, $s0, $v0
	li	$v0, 4001
	syscall
	.end	__start

	.ent	sum
sum:
Lsum:
	addiu	$sp, $sp, -24
	sw	$ra, 20($sp)
	sw	$a0, 16($sp)
	move	$v0, $zero
1:	lw	$t0, 16($sp)
	nop
	addu	$v0, $v0, $t0
	addiu	$t0, $t0, -1
	sw	$t0, 16($sp)
	bgtz	$t0, 1b
	nop
	lw	$ra, 20($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 24
	.end	sum

	.ent	fact
fact:
Lfact:
	addiu	$sp, $sp, -32
	sw	$ra, 28($sp)
	sw	$a0, 32($sp)
	blez	$a0, 2f
	li	$v0, 1
	bal	Lfact
	addiu	$a0, $a0, -1
	lw	$a0, 32($sp)
	nop
	lw	$t1, 28($sp)
	mult	$v0, $a0
	mflo	$v0
	addu	$t2, $t1, $a0
2:	lw	$ra, 28($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 32
	.end	fact

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
EOF
mips-linux-gnu-as -mips1 -o lines.o lines.s || bad "as"
mips-linux-gnu-ld -e __start -o lines.gnu lines.o || bad "ld"
qemu-mips ./lines.gnu; want=$?
[ "$want" = 79 ] || bad "GNU ld's program exits $want"

# The words, and the COFF object: one file, three procedures, word k on
# line 100 + k.
mips-linux-gnu-objdump -d lines.o | awk '/^ *[0-9a-f]+:\t/ { print $2 }' > old.txt
n=$(wc -l < old.txt)
starts=$(mips-linux-gnu-nm lines.o | awk '$3 == "__start" || $3 == "sum" || $3 == "fact" { print $1, $3 }' | sort)
{
  echo "section .text text"
  echo "  words $(sed 's/^/0x/' old.txt | tr '\n' ' ')"
  echo "section .data data vaddr=$((4 * n))"
  echo "  words 0"
  echo "symbols"
  echo "file 1 lines.s lang=0"
  echo "$starts" | awk -v n=$n -v dn=2 '
    function hx(s,  i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    { s[NR] = hx($1) / 4; nm[NR] = $2 }
    END { s[NR + 1] = n
      for (i = 1; i <= NR; i++) {
        printf "proc %d %s%s value=%d line=%d\nlines", dn++, nm[i], nm[i] == "__start" ? "" : " static", 4 * s[i], 100 + s[i]
        for (k = s[i]; k < s[i + 1]; k++) printf " %d", 100 + k
        printf "\nendproc value=%d\n", 4 * (s[i + 1] - s[i]) } }'
  echo "endfile"
  echo "global 9 __rld_obj_head value=$((4 * n)) class=Data"
} > lines.desc
"$mkcoffobj" lines.desc lines.coff || bad "mkcoffobj"

. "$(dirname "$0")/conv_hazards.sh"

# The check sees the hazards it is there to find: a load used by the next
# word, and mflo two words before mult.
cat > hz1.s <<'EOF'
	.set	noreorder
	.text
	.globl	__start
__start:
	lw	$4, 0($5)
	beq	$4, $0, __start
	nop
	mflo	$2
	mult	$4, $5
	jr	$31
	nop
EOF
mips-linux-gnu-as -mips1 -o hz1.o hz1.s && mips-linux-gnu-ld -e __start -o hz1 hz1.o || bad "as/ld hz1.s"
h=$(hazards hz1); [ "$h" = 3 ] || bad "the hazard check finds $h words, not 3"

# The output's lines against the input's words.
check() {
  local out=$1 ordered=$2
  "$linewalk" $out > walk.txt || { bad "$out: linewalk"; return; }
  mips-linux-gnu-objdump -d $out | awk '/^ *[0-9a-f]+:\t/ { a = $1; sub(/:/, "", a); print a, $2 }' > new.txt
  [ -f ref.txt ] || : > ref.txt
  awk -v n=$n -v ordered=$ordered -v out=$out '
    function hx(s,  i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    # The conversion rewrites stack offsets and branch displacements: only
    # other words keep what they were.
    function kept(w,  v, op) { v = hx(w); op = int(v / 67108864); return op != 1 && (op < 4 || op > 7) && int(v / 2097152) % 32 != 29 }
    FILENAME == "ref.txt" { ref[$1] = $2; next }
    FILENAME == "old.txt" { old[FNR - 1] = $1; seen[$1]++; next }
    FILENAME == "new.txt" { word[$1] = $2; next }
    { line[$1] = $2; addr[++m] = $1 }
    END {
      # The procedures run to the last jr and its delay slot.
      for (i = 1; i <= m; i++) if (word[addr[i]] == "03e00008") last = i + 1
      for (i = 1; i <= last; i++) { w = word[addr[i]]; if (w != "") count[w]++ }
      for (i = 1; i <= last; i++) {
        a = addr[i]; l = line[a]; w = word[a]
        if (l < 100 || l >= 100 + n) { print out, a, "line", l, "not of the input"; continue }
        if (ordered && l < prev) print out, a, "line", l, "after", prev
        prev = l
        if (w != "" && w != "00000000" && seen[w] == 1 && count[w] == 1 && kept(w)) {
          checked++
          if (old[l - 100] != w) print out, a, w, "has line", l, "of", old[l - 100]
        }
        # A converted word found once in the text kept in order has the
        # line it has there.
        if (w in ref && count[w] == 1 && ref[w] != l) print out, a, w, "has line", l, "not", ref[w]
        if (ordered && count[w] == 1 && w != "00000000") print w, l > "ref.new"
      }
      if (checked < 12) print out, "only", checked + 0, "words checked"
    }' ref.txt old.txt new.txt walk.txt > wrong.txt
  [ -f ref.new ] && [ ! -s ref.txt ] && mv ref.new ref.txt
  rm -f ref.new
  [ -s wrong.txt ] && { bad "$out lines"; head -5 wrong.txt; }
  # GNU objdump finds each procedure by its descriptor's address: the
  # descriptors must hold the procedures' new addresses for its lines to be
  # ours.
  mips-linux-gnu-objdump -d -l $out | awk '
    /^[^ \t].*:[0-9]+( |$)/ { k = split($1, p, ":"); l = p[k] + 0; next }
    /^ *[0-9a-f]+:\t/ { a = $1; sub(/:/, "", a); if (l) print a, l }' > objl.txt
  awk -v n=$n -v out=$out 'FILENAME == "walk.txt" { w[$1] = $2; next }
    ($1 in w) { m++; if (w[$1] != $2) print out, $1, "objdump line", $2, "ours", w[$1] }
    END { if (m < n) print out, "objdump gives", m + 0, "words lines" }' walk.txt objl.txt > wrong.txt
  [ -s wrong.txt ] && { bad "$out lines in objdump"; head -5 wrong.txt; }
}

# The text kept in order first: its lines are the reference for the others.
for mode in -noreorg "" -reorg1 -remove -noremove "-noro lines.coff"; do
  out=out$(echo "$mode" | tr -d ' .')
  "$telmar" -elf $mode -reorginfo -I /lib/ld.so.1 -e __start -o $out lines.coff > link.txt 2>&1 ||
    { bad "telmar $mode"; cat link.txt; continue; }
  grep -q "^40 original instructions increased to [0-9]* (" link.txt || { bad "-reorginfo with '$mode'"; cat link.txt; }
  # The count is of the converted words, from the entry to the last return's
  # delay slot: the call-stub room before them is not counted, rescheduled
  # or not.
  words=$(mips-linux-gnu-objdump -d $out | awk '/ <__start>:$/ { on = 1 }
    on && /^ *[0-9a-f]+:\t/ { k++; if ($2 == "03e00008") last = k + 1 } END { print last + 0 }')
  grep -q "^40 original instructions increased to $words (" link.txt ||
    { bad "-reorginfo with '$mode' does not count $words words"; cat link.txt; }
  qemu-mips -L $root ./$out; got=$?
  [ "$got" = "$want" ] || bad "$out exits $got, GNU ld's program $want"
  case $mode in
    -noreorg | -noro*) check $out 1 ;;
    *) check $out 0
       h=$(hazards $out); [ "$h" = 0 ] || bad "$out: GNU as adds $h words to its text" ;;
  esac
done
# ---- a program from the cross compiler, with relocations ----
# Its start routine sets gp as a C start-up does: the direct call to main
# lands past main's gp entry.
cat > start.s <<'EOF'
	.text
	.globl	__start
	.ent	__start
__start:
	lui	$gp, %hi(_gp)
	addiu	$gp, $gp, %lo(_gp)
	jal	main
	nop
	move	$4, $2
	li	$2, 4001
	syscall
	.end	__start
	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
EOF
cat > prog.c <<'EOF'
int total;
static int table[8] = {3, 1, 4, 1, 5, 9, 2, 6};
int twice(int x) { return 2 * x; }
int sum(const int *p, int n) {
  int s = 0;
  for (int i = 0; i < n; i++) s += twice(p[i]);
  return s;
}
int main(void) {
  total = sum(table, 8);
  return total == 62 ? 42 : 1;
}
EOF
mips-linux-gnu-as -mips1 -mdebug -o start.o start.s || bad "as start.s"
mips-linux-gnu-gcc -O1 -fcommon -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -c prog.c -o prog.o ||
  bad "gcc prog.c"
mips-linux-gnu-ld -e __start -o prog.gnu start.o prog.o || bad "ld prog"
qemu-mips ./prog.gnu; want=$?
[ "$want" = 42 ] || bad "GNU ld's prog exits $want"
for mode in -noreorg ""; do
  out=prog$(echo "$mode" | tr -d ' .')
  "$telmar" -elf $mode -reorginfo -I /lib/ld.so.1 -e __start -o $out start.o prog.o > link.txt 2>&1 ||
    { bad "telmar $mode prog"; cat link.txt; continue; }
  grep -q "original instructions increased to [0-9]* (" link.txt || { bad "prog -reorginfo with '$mode'"; cat link.txt; }
  qemu-mips -L $root ./$out; got=$?
  [ "$got" = "$want" ] || bad "$out exits $got, GNU ld's program $want"
  if [ -z "$mode" ]; then h=$(hazards $out); [ "$h" = 0 ] || bad "$out: GNU as adds $h words to its text"; fi
done
exit $fail
