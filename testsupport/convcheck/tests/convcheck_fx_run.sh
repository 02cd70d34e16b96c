#!/bin/bash
# convcheck on shapes of gcc's code whose conversions are right although
# the two codes' values differ as terms, and on the same outputs patched
# wrong, which it must still find out:
#   cmpframe  locals' addresses compared without optimisation (with null,
#             with each other, a pointer walked to one past its array's
#             end, ordered, subtracted), the results stored, tested and
#             passed to a call, and with a global's address (a parameter's
#             and a local's): every local is 16 bytes lower in the
#             converted frame, every such comparison keeps its result; and
#             a local that held a local's address, filled by a callee given
#             its address, its low byte kept;
#   unal      words of a packed record at an odd place of the frame, which
#             a call filled, read with lwl/lwr and copied out (-O1);
#   unalreg   an unaligned word read with lwl/lwr into the register that
#             held a local's address (as gcc does without optimisation);
#   t9path    t9 as a plain register, set on one way into a block only and
#             stored only when a flag set on that way says so, in a
#             procedure whose converted entry gives t9 a value of its own;
#   hopshape  a b over one block to a branch back to just past its own
#             delay slot, as gcc writes it without optimisation (the shape
#             of a far branch's hop, which it is not);
#   t9spill   t9 stored before the procedure sets it (a variable gcc spills
#             before its first value), in a procedure called through a
#             pointer, whose converted entry gives t9 a value of its own;
#   pkcopy    a packed record stored through a pointer and copied on from
#             there without optimisation: the lwl/lwr that read its word
#             back moved above the sb of its last byte;
#   frsign    a local's address shifted right to its sign bit and the
#             result stored (-O1): the local moves with the converted
#             frame, and the value is what the moved address gives;
#   raconst   ra holding a constant as a plain register at a call to a
#             procedure of the same object, which a shared object enters
#             past its gp set-up, in a body ending in jr ra;
#   frjump    a jump put out of a branch's reach by the conversion, every
#             register but ra (saved in the frame) needed at its target:
#             the converted code jumps through ra, which is no return;
#   pkback    a packed record written through a pointer with swl/swr and
#             copied on from there (gcc -O1's words): the lwl/lwr of its
#             third word moved above the swl/swr of its second, whose
#             bytes they do not reach (swr writes from its address down);
#   ixbig     a local array indexed without optimisation by sums whose
#             constant parts alone lie far past either end of the frame,
#             in a procedure that calls: the address's constant part says
#             nothing of which side of the converted frame's own words it
#             points to;
#   ixways    a frame of more than 32 KB indexed after a label by a
#             constant that differs by the way in (-Os): each an argument's
#             word, which the converted frame keeps at its place.
#   gpsmall   small objects gcc reaches from gp (-G 64), their addresses
#             formed from gp passed to calls, stored and compared: each is
#             the object's address in the output;
#   longcall  calls through a register (-mlong-calls) of procedures of the
#             same object, which gcc knows leave registers alone (-fipa-ra):
#             an address's high half and the callee's address kept across
#             the calls, a last call made as a jump through t9, and a
#             callee that calls through a register it uses otherwise too;
#   cmpwide   a 64-bit value made of two locals' addresses compared with a
#             widened result (-O0): each half xor-ed, the high one with 0,
#             which leaves the moved address itself, the two or-ed, and the
#             truth value passed on in a3;
#   hispill   an address's high half spilled to a frame word above a local
#             whose address a call is given, reloaded after the call and
#             completed by its low half (gcc -O2's long procedures): the
#             call may write the local, not the spill slot, in whose place
#             the converted code keeps the whole address; with the spill
#             and the call in one block and in blocks apart;
#   hihome    an address's high half and the whole address spilled to
#             words of the home area, reloaded in a later block after a
#             store through a pointer that is no frame address (gcc -O2's
#             atomic operations in a procedure that calls nothing): the
#             store reaches neither word; on its own, in both byte orders.
# Big-endian (hihome in both byte orders); the fixtures linked by telmar
# as a whole dynamic program and as a shared object under a program, both
# run under qemu beside GNU ld's static link of the same objects (whose
# output is the expected one).
# usage: convcheck_fx_run.sh TELMAR CONVCHECK ELFPATCH FXDIR DYNSTART
set -u
telmar=$1 convcheck=$2 elfpatch=$3 fx=$4 dynstart=$5
fail=0
bad() { echo "FAIL $*"; fail=1; }
cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
d=fx
rm -rf $d && mkdir $d || exit 1
$cc $flags -c "$dynstart" -o $d/dynstart.o || exit 1
$cc -O1 $flags -c "$fx/main.c" -o $d/main.o || exit 1
$cc -O0 $flags -c "$fx/cmpframe.c" -o $d/cmpframe.o || exit 1
$cc -O1 $flags -c "$fx/unal.c" -o $d/unal.o || exit 1
$cc $flags -c "$fx/unalreg.S" -o $d/unalreg.o || exit 1
$cc $flags -c "$fx/t9path.S" -o $d/t9path.o || exit 1
$cc $flags -c "$fx/hopshape.S" -o $d/hopshape.o || exit 1
$cc $flags -c "$fx/t9spill.S" -o $d/t9spill.o || exit 1
$cc -O0 $flags -c "$fx/pkcopy.c" -o $d/pkcopy.o || exit 1
$cc -O1 $flags -c "$fx/frsign.c" -o $d/frsign.o || exit 1
$cc $flags -c "$fx/raconst.S" -o $d/raconst.o || exit 1
$cc $flags -c "$fx/frjump.S" -o $d/frjump.o || exit 1
$cc $flags -c "$fx/pkback.S" -o $d/pkback.o || exit 1
$cc -O0 $flags -c "$fx/ixbig.c" -o $d/ixbig.o || exit 1
$cc -Os $flags -c "$fx/ixways.c" -o $d/ixways.o || exit 1
$cc -O1 -G 64 $flags -c "$fx/gpsmall.c" -o $d/gpsmall.o || exit 1
$cc -O2 -mlong-calls $flags -c "$fx/longcall.c" -o $d/longcall.o || exit 1
$cc -O0 $flags -c "$fx/cmpwide.c" -o $d/cmpwide.o || exit 1
$cc $flags -c "$fx/hispill.S" -o $d/hispill.o || exit 1
objs="$d/cmpframe.o $d/unal.o $d/unalreg.o $d/t9path.o $d/hopshape.o $d/t9spill.o $d/pkcopy.o $d/frsign.o $d/raconst.o"
objs="$objs $d/frjump.o $d/pkback.o $d/ixbig.o $d/ixways.o $d/gpsmall.o $d/longcall.o $d/cmpwide.o $d/hispill.o"
$cc -static -mno-abicalls -o $d/gnu $d/main.o $objs 2> /dev/null || exit 1
TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/exe $d/dynstart.o $d/main.o $objs \
  $root/lib/libc.so.6 > $d/exe.txt 2>&1 || { bad "telmar's program"; cat $d/exe.txt; exit 1; }
TELMAR_CONV_DUMP=$d/so.dump "$telmar" -elf -shared -o $d/libfx.so $objs > $d/so.txt 2>&1 ||
  { bad "telmar's libfx.so"; cat $d/so.txt; exit 1; }
"$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/over $d/dynstart.o $d/main.o $d/libfx.so $root/lib/libc.so.6 \
  > $d/over.txt 2>&1 || { bad "telmar's program over libfx.so"; cat $d/over.txt; exit 1; }

# The conversions are right: both run as GNU's link does.
$q ./$d/gnu > $d/gnu.out; gs=$?
[ -s $d/gnu.out ] && [ $gs = 0 ] || bad "GNU's program exits $gs"
$q -L $root ./$d/exe > $d/exe.out 2> /dev/null; es=$?
$q -L $root -E LD_LIBRARY_PATH="$PWD/$d" ./$d/over > $d/over.out 2> /dev/null; os=$?
cmp -s $d/gnu.out $d/exe.out && [ $es = 0 ] || { bad "telmar's program exits $es"; diff $d/gnu.out $d/exe.out | head; }
cmp -s $d/gnu.out $d/over.out && [ $os = 0 ] || { bad "the program over libfx.so exits $os"; diff $d/gnu.out $d/over.out | head; }
# ... so convcheck finds nothing in them.
"$convcheck" $d/exe.dump $d/exe > $d/exe.chk 2>&1 || { bad "convcheck on the program"; cat $d/exe.chk; }
"$convcheck" $d/so.dump $d/libfx.so > $d/so.chk 2>&1 || { bad "convcheck on libfx.so"; cat $d/so.chk; }

# Outputs patched wrong.  The words are found in the disassembly of the
# good output by what they do.
# The lines of procedure $2's disassembly in output $1 (address, then the
# instruction).
proc() { mips-linux-gnu-objdump -d --no-show-raw-insn "$d/$1" | awk -v p="<$2>:" '$2 == p { on = 1; next } /^$/ { on = 0 } on'; }
word() { mips-linux-gnu-objdump -d "$1" | awk -v a="$2:" '$1 == a { print "0x" $2; exit }'; }
# Output $1 with its word at $2 plus $3 ($3 added to the word), checked:
# convcheck must find a fault whose message matches $5 ($4 names the case).
patched() {
  local out=$1 at=$2 add=$3 tag=$4 want=$5
  if [ -z "$at" ]; then bad "$tag: no word to patch"; return; fi
  local w
  w=$(word $d/$out "$at")
  cp $d/$out $d/patched
  "$elfpatch" $d/patched set-word 0x$at "$(printf '0x%08x' $(((w + add) & 0xffffffff)))" > /dev/null ||
    { bad "$tag: elfpatch"; return; }
  local dump=$d/exe.dump
  [ $out = libfx.so ] && dump=$d/so.dump
  "$convcheck" $dump $d/patched > $d/patched.chk 2>&1; local st=$?
  if [ $st != 1 ]; then bad "$tag: convcheck exits $st, not 1"; cat $d/patched.chk
  elif ! grep -q "$want" $d/patched.chk; then bad "$tag: no finding that says \"$want\""; cat $d/patched.chk; fi
}
first() { awk -v i="$1" '$2 " " $3 ~ i { sub(":", "", $1); print $1; exit }'; }
# (p == &a) with &b in place of &a: the stored truth value differs.
at=$(proc exe cf_eq | first '^addiu v1,s8,32$')
patched exe "$at" 4 "a local's address compared, 4 bytes off" "cmpframe.o: .*a different value stored"
# (&arr[i] < &arr[2]) against &arr[3]: the branch on it differs.
at=$(proc exe cf_eq | awk '{ sub(":", "", $1) } $2 " " $3 == "addiu v0,v0,8" && prev == "addiu v0,s8,40" { print $1; exit }
                           { prev = $2 " " $3 }')
patched exe "$at" 4 "an ordered comparison's bound 4 bytes off" "cmpframe.o: .*the branch compares different values"
# (a parameter's address != &g) tested the other way (sltiu v0,v0,1 for
# sltu v0,zero,v0 after the subtraction).
at=$(proc exe cf_glob | awk '{ sub(":", "", $1) } prev == "subu" && $2 " " $3 == "sltu v0,zero,v0" { print $1; exit }
                             { prev = $2 }')
patched exe "$at" $((0x2c420001 - 0x0002102b)) "a comparison with a global's address turned round" \
  "cmpframe.o: .*register v0 differs where the procedure returns"
# The word the callee filled read 4 bytes further on.
at=$(proc exe cf_over | awk '{ sub(":", "", $1) } $2 ~ /^jal/ { on = 1 } on && $3 ~ /^v0,[0-9]+\(s8\)$/ { print $1; exit }')
patched exe "$at" 4 "a word a callee filled read 4 bytes off" "cmpframe.o: .*a different value stored"
# The second word of the unaligned record read 4 bytes further on.
at=$(proc exe ua_copy | first '^lwr a0,20\(sp\)$')
patched exe "$at" 4 "an unaligned local word 4 bytes off" "unal.o: .*a different value stored"
# The unaligned word's second half read from 4 bytes further on.
at=$(proc exe ur_get | first '^lwr t1,')
patched exe "$at" 4 "an unaligned word's second half 4 bytes off" "unalreg.o: .*register v0 differs where the procedure returns"
# The loop keeps n - 1 in t9 in place of its index (move t9,a1 for move
# t9,t0): the value stored where the flag says t9 was set differs.
at=$(proc libfx.so tp_last | first '^move t9,t0$')
patched libfx.so "$at" $(((5 - 8) << 21)) "t9 set from another register" "t9path.o: .*a different value stored"
# The flag set on the way that skips the loop too (li t3,1 for the slot's
# move t0,zero): t9 would be stored where it holds the entry's value.
at=$(proc libfx.so tp_last | awk '{ sub(":", "", $1) } $2 == "move" && $3 == "t0,zero" && prev == "blez" { print $1; exit }
                                  { prev = $2 }')
patched libfx.so "$at" $((0x240b0001 - 0x00004025)) "the flag set on both ways" "t9path.o: .*the branch compares different values"
# The address whose sign bit is taken 4 bytes further on: no longer the
# moved local's.
at=$(proc exe fs_sign | awk '{ sub(":", "", $1) } $2 == "srl" { print prev; exit } { prev = $1 }')
patched exe "$at" 4 "a local's address 4 bytes off under a shift" "frsign.o: .*a different value stored"
# The second word's swr put 4 bytes lower: the third word's lwr, which
# follows, no longer takes the bytes it wrote.
at=$(proc exe pb_copy | first '^swr v1,11\(v0\)$')
patched exe "$at" -4 "an swr 4 bytes lower" "pkback.o: .*a different value stored"
# The array's element stored 4 bytes further on, past the index whose
# constant lies above the frame, then below it: the element read back and
# passed on is not the one stored.
at=$(proc exe ix_put | first '^sw v1,0\(v0\)$')
patched exe "$at" 4 "an element past a large index's constant 4 bytes off" "ixbig.o: .*argument register a0 differs at the call"
at=$(proc exe ix_put | awk '{ sub(":", "", $1) } on && $2 == "sw" { print $1; exit } $2 " " $3 ~ /^addiu v[01],v[01],7$/ { on = 1 }')
patched exe "$at" 4 "an element below a negative index's constant 4 bytes off" "ixbig.o: .*argument register a0 differs at the call"

# The store through the index that differs by the way in made 4 bytes
# further on: no longer the argument's word the original stores.
# (The procedure's last store through v0: the block after the label.)
at=$(proc exe iw_arms | awk '$2 == "sw" && $3 ~ /,0\(v0\)$/ { a = $1 } END { sub(":", "", a); print a }')
patched exe "$at" 4 "a store through an index set on two ways 4 bytes off" "ixways.o: .*a store the original does not make"

# A small object's address formed from gp 4 bytes off: as an argument, and
# as the value stored.
at=$(proc exe gs_run | first '^addiu a1,gp,')
patched exe "$at" 4 "a small object's address from gp 4 bytes off" "gpsmall.o: .*argument register a1 differs at the call"
at=$(proc exe gs_run | awk '{ sub(":", "", $1) } prev ~ /^beqz/ { print $1; exit } { prev = $2 }')
patched exe "$at" 4 "a small object's address stored 4 bytes off" "gpsmall.o: .*a different value stored"
# The word read through the high half kept across the long call, 4 bytes
# off: the next call's argument differs.
at=$(proc exe lc_run | first '^lw a0,4\(t0\)$')
patched exe "$at" 4 "a word read through a register kept across a long call 4 bytes off" \
  "longcall.o: .*argument register a0 differs at the call"
# The last call's address taken from gp's slot in place of t9's: the jump
# that ends the procedure goes elsewhere.
at=$(proc exe lc_four | awk '{ sub(":", "", $1) } $2 " " $3 == "lw t9,28(sp)" { a = $1 } END { print a }')
patched exe "$at" -4 "a tail call's address from the wrong frame word" "longcall.o: .*an indirect jump to a different place"
# The word read after the calls of a callee that calls through a register
# of its own, 4 bytes off: the result differs.
at=$(proc exe lc_twice | first '^lw v1,4\(t0\)$')
patched exe "$at" 4 "a word read through a register kept across a callee's long call 4 bytes off" \
  "longcall.o: .*register v0 differs where the procedure returns"

# The wide comparison's high half read from the low half's word (the other
# local's address): the truth value passed on differs.  And the comparison
# turned round (sltiu v0,v0,1 for sltu v0,zero,v0).
at=$(proc exe cw_cmp | first '^lw s2,32\(s8\)$')
patched exe "$at" 4 "a wide comparison's high half from the other word" "cmpwide.o: .*argument register a3 differs at the call"
at=$(proc exe cw_cmp | awk '{ sub(":", "", $1) } $2 " " $3 == "sltu v0,zero,v0" { a = $1 } END { print a }')
patched exe "$at" $((0x2c420001 - 0x0002102b)) "a wide comparison turned round" \
  "cmpwide.o: .*argument register a3 differs at the call"

# The word read through the reloaded whole address 4 bytes off, after
# the call in the same block and after the one in the next block.
at=$(proc exe hp_run | awk '{ sub(":", "", $1) } $2 == "lw" && $3 ~ /^v0,[0-9]+\(v1\)$/ { print $1; exit }')
patched exe "$at" 4 "a word read through a spilled address 4 bytes off" "hispill.o: .*register v0 differs where the procedure returns"
at=$(proc libfx.so hp_run | awk '{ sub(":", "", $1) } $2 == "lw" && $3 ~ /^v0,[0-9]+\(v1\)$/ { a = $1 } END { print a }')
patched libfx.so "$at" 4 "a word read through an address spilled in another block 4 bytes off" \
  "hispill.o: .*register v0 differs where the procedure returns"

# hihome in both byte orders: its own program (beside GNU's static link)
# and shared object under a program, checked, then patched.
for e in eb el; do
  d=fx/hh-$e cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu
  [ $e = el ] && cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu
  mkdir -p $d || exit 1
  $cc $flags -c "$dynstart" -o $d/dynstart.o || exit 1
  $cc -O1 $flags -c "$fx/hhmain.c" -o $d/main.o || exit 1
  $cc $flags -c "$fx/hihome.S" -o $d/hihome.o || exit 1
  $cc -static -mno-abicalls -o $d/gnu $d/main.o $d/hihome.o 2> /dev/null || exit 1
  TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/exe $d/dynstart.o $d/main.o \
    $d/hihome.o $root/lib/libc.so.6 > $d/exe.txt 2>&1 || { bad "$e: telmar's program"; cat $d/exe.txt; continue; }
  TELMAR_CONV_DUMP=$d/so.dump "$telmar" -elf -shared -o $d/libfx.so $d/hihome.o > $d/so.txt 2>&1 ||
    { bad "$e: telmar's libfx.so"; cat $d/so.txt; continue; }
  "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/over $d/dynstart.o $d/main.o $d/libfx.so $root/lib/libc.so.6 \
    > $d/over.txt 2>&1 || { bad "$e: telmar's program over libfx.so"; cat $d/over.txt; continue; }
  # hh_data[0] + hh_data[2] both times, and what each call stored.
  echo "hh 31000 5 31000 9" > $d/want.out
  $q ./$d/gnu > $d/gnu.out
  $q -L $root ./$d/exe > $d/exe.out 2> /dev/null
  $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" ./$d/over > $d/over.out 2> /dev/null
  for o in gnu exe over; do cmp -s $d/want.out $d/$o.out || { bad "$e: $o prints"; cat $d/$o.out; }; done
  "$convcheck" $d/exe.dump $d/exe > $d/exe.chk 2>&1 || { bad "$e: convcheck on the program"; cat $d/exe.chk; }
  "$convcheck" $d/so.dump $d/libfx.so > $d/so.chk 2>&1 || { bad "$e: convcheck on libfx.so"; cat $d/so.chk; }
  # The word read through the reloaded high half (the whole address in the
  # converted code) 4 bytes off.
  for out in exe libfx.so; do
    at=$(proc $out hh_run | awk '{ sub(":", "", $1) } $2 " " $3 == "lw t1,8(t1)" { print $1; exit }')
    patched $out "$at" 4 "$e $out: a word read through a high half spilled to the home area 4 bytes off" \
      "hihome.o: .*register v0 differs where the procedure returns"
  done
done

[ $fail = 0 ] && echo "good conversions passed, patched outputs found out"
exit $fail
