#!/bin/bash
# Scratch registers and t9 in converted code, where the conversion once took
# a register that held a value or lost one it had to keep (convregsfx):
#   sret.S    a struct returned through the caller's memory, whose address
#             waits in v0 while float arithmetic names $f2 and a high half
#             in the delay slot of the branch that tests its register needs
#             a free register;
#   t9call.S  values kept in t9 across calls: loaded right before the call,
#             set in the call's delay slot by a high half (of the file's own
#             data, of a global table), by a load, by the low half of an
#             address whose high half t9 holds, and from a register the
#             callee leaves alone;
#   longcall.S values kept in argument registers and temporaries across a
#             long call (through a register) of a procedure of the same
#             file that leaves them alone but itself calls through a
#             register, and needs free registers for high halves in the
#             delay slots of branches that test their register;
#   noret.c   a high half in the delay slot of the test that reads its
#             register, the only frame on the way to a procedure that does
#             not return (-O2, -O3).
# Linked by telmar as a dynamic program and as a shared object under a
# program (sret.o first, so that its conversion takes the first free
# register), run under qemu beside GNU ld's static link of the same objects,
# whose output and status are the expected ones; each conversion is given
# to convcheck, which must find nothing.  Big-endian at -O2 and -O3,
# little-endian at -O2.
set -u
telmar=$1 convcheck=$2 src=$3 dynstart=$4
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"

for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu levels="-O2 -O3"
  else cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu levels=-O2; fi
  $cc $flags -c "$dynstart" -o dynstart_$order.o || exit 1
  $cc $flags -c "$src/sret.S" -o sret_$order.o || exit 1
  $cc $flags -c "$src/t9call.S" -o t9call_$order.o || exit 1
  $cc $flags -c "$src/longcall.S" -o longcall_$order.o || exit 1
  for opt in $levels; do
    d=regs_$order$opt
    rm -rf $d && mkdir $d || exit 1
    $cc $opt $flags -c "$src/main.c" -o $d/main.o || exit 1
    $cc $opt $flags -c "$src/noret.c" -o $d/noret.o || exit 1
    libs="sret_$order.o t9call_$order.o longcall_$order.o $d/noret.o"
    $cc -static -mno-abicalls -o $d/gnu $d/main.o $libs 2> /dev/null || { bad "$order $opt: GNU ld"; continue; }
    TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/telmar.exe dynstart_$order.o \
      $libs $d/main.o $root/lib/libc.so.6 > $d/exe.txt 2>&1 || { bad "$order $opt: telmar's program"; cat $d/exe.txt; continue; }
    TELMAR_CONV_DUMP=$d/so.dump "$telmar" -elf -shared -o $d/libfx.so $libs > $d/so.txt 2>&1 ||
      { bad "$order $opt: telmar's libfx.so"; cat $d/so.txt; continue; }
    "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/over.exe dynstart_$order.o $d/main.o $d/libfx.so \
      $root/lib/libc.so.6 > $d/over.txt 2>&1 || { bad "$order $opt: telmar's program over libfx.so"; cat $d/over.txt; continue; }
    $q ./$d/gnu > $d/gnu.out; gs=$?
    grep -q '^nr_fail 6$' $d/gnu.out && grep -q '^lc_keep 399 387$' $d/gnu.out && [ $gs = 0 ] ||
      bad "$order $opt: GNU's program exits $gs"
    $q -L $root ./$d/telmar.exe > $d/exe.out 2> /dev/null; es=$?
    $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" ./$d/over.exe > $d/over.out 2> /dev/null; os=$?
    runs=$((runs + 2))
    if ! cmp -s $d/gnu.out $d/exe.out || [ $gs != $es ]; then
      bad "$order $opt: telmar's program exits $es (GNU's $gs)"; diff $d/gnu.out $d/exe.out | head -6
    fi
    if ! cmp -s $d/gnu.out $d/over.out || [ $gs != $os ]; then
      bad "$order $opt: the program over telmar's libfx.so exits $os (GNU's $gs)"; diff $d/gnu.out $d/over.out | head -6
    fi
    "$convcheck" $d/exe.dump $d/telmar.exe > $d/exe.chk 2>&1 || { bad "$order $opt: convcheck on the program"; cat $d/exe.chk; }
    "$convcheck" $d/so.dump $d/libfx.so > $d/so.chk 2>&1 || { bad "$order $opt: convcheck on libfx.so"; cat $d/so.chk; }
  done
done
[ $fail = 0 ] && echo "$runs runs as GNU's, conversions checked"
exit $fail
