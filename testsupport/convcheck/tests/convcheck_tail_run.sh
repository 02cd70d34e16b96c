#!/bin/bash
# convcheck on a tail jump to a procedure of the same object with an
# address's high half left in an argument register (tailhi): the converted
# code holds the whole address there, which the callee never reads, so the
# right conversion has no finding; the same output with the jump's real
# argument read 4 bytes off must still be found out.  The program, linked
# by telmar as a whole dynamic program, runs under qemu beside GNU ld's
# static link of the same objects and the values worked out by hand.
# usage: convcheck_tail_run.sh TELMAR CONVCHECK ELFPATCH FXDIR DYNSTART eb|el
set -u
telmar=$1 convcheck=$2 elfpatch=$3 fx=$4 dynstart=$5 order=$6
fail=0
bad() { echo "FAIL $*"; fail=1; }
if [ "$order" = el ]; then t=mipsel-linux-gnu q=qemu-mipsel; else t=mips-linux-gnu q=qemu-mips; fi
cc=$t-gcc root=/usr/$t
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
d=tail-$order
rm -rf $d && mkdir $d || exit 1
$cc $flags -c "$dynstart" -o $d/dynstart.o || exit 1
$cc -O1 $flags -c "$fx/tailmain.c" -o $d/main.o || exit 1
$cc $flags -c "$fx/tailhi.S" -o $d/tailhi.o || exit 1
$cc -static -mno-abicalls -o $d/gnu $d/main.o $d/tailhi.o 2> /dev/null || exit 1
TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/exe $d/dynstart.o $d/main.o \
  $d/tailhi.o $root/lib/libc.so.6 > $d/exe.txt 2>&1 || { bad "telmar's program"; cat $d/exe.txt; exit 1; }

# th_acc starts at 1: 3 + (7 + 5), then 3 * 15 + 1000; 3 * 1045 + (-20 + 9),
# then 3 * 3124 - 3.  th_flag cleared each time.
printf '1045 0\n9369 0\n' > $d/want.out
$q ./$d/gnu > $d/gnu.out; gs=$?
cmp -s $d/want.out $d/gnu.out && [ $gs = 0 ] || { bad "GNU's program exits $gs"; cat $d/gnu.out; }
$q -L $root ./$d/exe > $d/exe.out 2> /dev/null; es=$?
cmp -s $d/want.out $d/exe.out && [ $es = 0 ] || { bad "telmar's program exits $es"; cat $d/exe.out; }
"$convcheck" -o $d/tailhi.o $d/exe.dump $d/exe > $d/exe.chk 2>&1 || { bad "convcheck on the program"; cat $d/exe.chk; }

# The tail jump's argument read 4 bytes off (the last lw a0 before the jr
# t9 that ends th_step): the argument differs at the jump.
at=$(mips-linux-gnu-objdump -d --no-show-raw-insn $d/exe |
  awk '$2 == "<th_step>:" { on = 1; next } /^$/ { on = 0 } on && $2 == "lw" && $3 ~ /^a0,/ { sub(":", "", $1); a = $1 }
       END { print a }')
if [ -z "$at" ]; then
  bad "no lw a0 in th_step"
else
  w=$(mips-linux-gnu-objdump -d $d/exe | awk -v a="$at:" '$1 == a { print "0x" $2; exit }')
  cp $d/exe $d/patched
  "$elfpatch" $d/patched set-word 0x$at "$(printf '0x%08x' $(((w + 4) & 0xffffffff)))" > /dev/null || bad "elfpatch"
  "$convcheck" -o $d/tailhi.o $d/exe.dump $d/patched > $d/patched.chk 2>&1; st=$?
  if [ $st != 1 ]; then bad "the patched argument: convcheck exits $st, not 1"; cat $d/patched.chk
  elif ! grep -q "tailhi.o: .*an argument register differs at a jump to a procedure" $d/patched.chk; then
    bad "the patched argument: no finding of it"; cat $d/patched.chk
  fi
fi
[ $fail = 0 ] && echo "the tail jump's conversion passed, its patched argument found out"
exit $fail
