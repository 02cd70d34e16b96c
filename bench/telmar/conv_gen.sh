#!/usr/bin/env bash
# Writes a MIPS I assembly source (non-PIC, for gcc -c) of two procedures
# whose conversion once cost the square of their size:
#
#   conv_gen.sh LOADS JUMPS > file.S
#
# sum_table(): makes a frame, calls touch(), then makes LOADS loads through
# one lui: the first low half goes with the lui, the other LOADS - 1 are
# low halves sharing it.  Load k reads word k mod 4 of a table of 1, 10,
# 100 and 1000 (16 bytes on a 16-byte boundary: whatever its address, one
# lui reaches all of it); it returns the sum of what it read, 1111 x LOADS
# / 4 for a multiple of 4.
#
# walk_jumps(n): JUMPS (a power of two) blocks, each the target of a word
# of one switch table and each ending in a jump through that table: from
# step s = n down to 0 it runs block s mod JUMPS, which adds its number to
# a sum through add_step(sum, k) and jumps to the next step's block.  With
# n = 2 x JUMPS - 1 it returns JUMPS x (JUMPS - 1).
#
# touch and add_step(a, k) (returning a + k) come from the program.
set -eu
loads=${1:?usage: conv_gen.sh LOADS JUMPS}
jumps=${2:?usage: conv_gen.sh LOADS JUMPS}
if ((loads < 1 || loads > 1048576)); then echo "conv_gen: LOADS from 1 to 1048576" >&2; exit 2; fi
if ((jumps < 1 || jumps > 1048576 || (jumps & (jumps - 1)) != 0)); then
  echo "conv_gen: JUMPS a power of two up to 1048576" >&2
  exit 2
fi
awk -v loads="$loads" -v jumps="$jumps" '
# $t0 = 4 x (s0 mod JUMPS): andi takes a mask of 16 bits, a larger one is
# two shifts.
function index_words() {
  if (jumps <= 65536) printf "\tandi\t$t0, $s0, %d\n\tsll\t$t0, $t0, 2\n", jumps - 1
  else {
    bits = 0
    for (v = jumps; v > 1; v /= 2) bits++
    printf "\tsll\t$t0, $s0, %d\n\tsrl\t$t0, $t0, %d\n", 32 - bits, 30 - bits
  }
}
BEGIN {
  print "\t.set\tnoreorder\n\t.text"
  print "\t.globl\tsum_table\n\t.ent\tsum_table\nsum_table:"
  print "\taddiu\t$sp, $sp, -24\n\tsw\t$ra, 20($sp)\n\tjal\ttouch\n\tnop"
  print "\tlui\t$3, %hi(table)\n\tmove\t$2, $0"
  for (k = 0; k < loads; k++)
    printf "\tlw\t$4, %%lo(table+%d)($3)\n\tnop\n\taddu\t$2, $2, $4\n", 4 * (k % 4)
  print "\tlw\t$ra, 20($sp)\n\tnop\n\tjr\t$ra\n\taddiu\t$sp, $sp, 24\n\t.end\tsum_table"

  print "\t.globl\twalk_jumps\n\t.ent\twalk_jumps\nwalk_jumps:"
  print "\taddiu\t$sp, $sp, -32\n\tsw\t$ra, 28($sp)\n\tsw\t$s1, 24($sp)\n\tsw\t$s0, 20($sp)"
  print "\tmove\t$s0, $a0\n\tmove\t$s1, $0"
  index_words()
  print "\tlui\t$t1, %hi(jump_table)\n\taddu\t$t1, $t1, $t0"
  print "\tlw\t$t1, %lo(jump_table)($t1)\n\tnop\n\tjr\t$t1\n\tnop"
  for (k = 0; k < jumps; k++) {
    # (A step number past 16 bits is two words: its upper half before the call.)
    if (k < 65536) printf ".Lstep%d:\n\tmove\t$a0, $s1\n\tjal\tadd_step\n\tli\t$a1, %d\n", k, k
    else printf ".Lstep%d:\n\tmove\t$a0, $s1\n\tlui\t$a1, %d\n\tjal\tadd_step\n\tori\t$a1, $a1, %d\n", k, int(k / 65536), k % 65536
    # (.Ldone by a jump: a branch does not reach it from the far blocks.)
    print "\tmove\t$s1, $v0\n\taddiu\t$s0, $s0, -1"
    printf "\tbgez\t$s0, .Lnext%d\n\tnop\n\tj\t.Ldone\n\tnop\n.Lnext%d:\n", k, k
    index_words()
    print "\tlui\t$t1, %hi(jump_table)\n\taddu\t$t1, $t1, $t0"
    print "\tlw\t$t1, %lo(jump_table)($t1)\n\tnop\n\tjr\t$t1\n\tnop"
  }
  print ".Ldone:\n\tmove\t$v0, $s1\n\tlw\t$ra, 28($sp)\n\tlw\t$s1, 24($sp)\n\tlw\t$s0, 20($sp)"
  print "\tjr\t$ra\n\taddiu\t$sp, $sp, 32\n\t.end\twalk_jumps"

  print "\t.rdata\n\t.align\t2\njump_table:"
  for (k = 0; k < jumps; k++) printf "\t.word\t.Lstep%d\n", k
  print "\t.data\n\t.align\t4\ntable:\n\t.word\t1, 10, 100, 1000"
}'
