#!/bin/bash
# Converted gcc code that keeps values where the conversion used to take
# none for granted, linked by telmar as a dynamic program and as a shared
# object under a program, run under qemu beside GNU ld's static link of the
# same objects (whose output and status are the expected ones):
#   t9      values gcc keeps in t9 across calls of procedures of the same
#           file that leave t9 alone (-fipa-ra from -O2): a pointer, a
#           table's address, a truth value; and one the call's delay slot
#           computes from itself (assembly);
#   spx     local words reached through sp plus an index register in a
#           procedure that calls (the locals stay where they are) and in one
#           that does not (they move up by the gp slot) (assembly);
#   hooks   the high half of an address in the delay slot of the branch that
#           tests the same register, its low half at the branch target;
#   tab     high halves in delay slots with the low halves on both ways;
#   shrink  frames made past early returns, calling procedures compiled
#           without optimisation that keep their register arguments in the
#           caller's home area, with stack arguments; the return address
#           saved after a division's check for zero (assembly);
#   codes   procedure addresses whose low half waits at a branch target and
#           whose lui is in the branch's delay slot, other luis of the same
#           register and section, for other high halves, in between;
#   big     frames of more than 32 KB, which gcc makes and undoes in two
#           steps of sp, calling procedures of the same file and of the C
#           library, with early returns; and a procedure that calls nothing;
#           at the level and without optimisation (with a frame pointer).
#   order   frames made by a block placed after the frame's other blocks,
#           past a quick way without a frame, in a procedure that calls
#           (callees that use the home area, stack arguments, a global read
#           after the calls) and in one that does not (a stack argument read
#           with and without the frame) (assembly).
# Every level from -O1 to -Os big-endian, -O2 and -Os little-endian.  Each
# conversion is also given to convcheck, which must find nothing.
# With "checker" as the first argument, in place of "run": only the
# big-endian -O2 links, whose conversions convcheck must pass, and outputs
# patched the ways the conversion went wrong, whose faults it must find: t9
# not restored after a call, a high half's copy in a delay slot left out, a
# frame word read at another offset, the gp slot in the home area, gp
# reloaded from beside its slot above 32 KB, a branch to another place.
set -u
mode=$1 telmar=$2 convcheck=$3 elfpatch=$4 src=$5 dynstart=$6
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
parts="t9 spx hooks tab shrink codes big order"

# Links level $2 of byte order $1 in folder $d (objects compiled there).
build() {
  local order=$1 opt=$2
  for s in main t9keep hislot shrink; do
    $cc $opt $flags -c "$src/$s.c" -o $d/$s.o || return 1
  done
  $cc -O0 $flags -c "$src/helper0.c" -o $d/helper0.o || return 1
  $cc $opt $flags -c "$src/bigframe.c" -o $d/bigframe.o || return 1
  $cc -O0 $flags '-DBF(n)=bf0_##n' -c "$src/bigframe.c" -o $d/bigframe0.o || return 1
  $cc -O1 $flags -c "$src/cb.c" -o $d/cb.o || return 1
  $cc $opt $flags -fno-toplevel-reorder -c "$src/codeaddr.c" -o $d/codeaddr.o || return 1
  $cc $flags -c "$src/spidx.S" -o $d/spidx.o || return 1
  $cc $flags -c "$src/t9slot.S" -o $d/t9slot.o || return 1
  $cc $flags -c "$src/lates.S" -o $d/lates.o || return 1
  $cc $flags -c "$src/reorder.S" -o $d/reorder.o || return 1
  libs="$d/t9keep.o $d/hislot.o $d/shrink.o $d/helper0.o $d/cb.o $d/spidx.o $d/codeaddr.o $d/t9slot.o $d/lates.o"
  libs="$libs $d/bigframe.o $d/bigframe0.o $d/reorder.o"
  $cc -static -mno-abicalls -o $d/gnu $d/main.o $libs 2> /dev/null || return 1
  TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/telmar.exe dynstart_$order.o \
    $d/main.o $libs $root/lib/libc.so.6 > $d/exe.txt 2>&1 || { bad "$order $opt: telmar's program"; cat $d/exe.txt; return 1; }
  TELMAR_CONV_DUMP=$d/so.dump "$telmar" -elf -shared -o $d/libfx.so $libs > $d/so.txt 2>&1 ||
    { bad "$order $opt: telmar's libfx.so"; cat $d/so.txt; return 1; }
  "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/over.exe dynstart_$order.o $d/main.o $d/libfx.so \
    $root/lib/libc.so.6 > $d/over.txt 2>&1 || { bad "$order $opt: telmar's program over libfx.so"; cat $d/over.txt; return 1; }
  grep -q 'ERROR: AddressSanitizer\|runtime error\|assertion' $d/exe.txt $d/so.txt $d/over.txt &&
    { bad "$order $opt: telmar says"; cat $d/exe.txt $d/so.txt $d/over.txt; }
  return 0
}

orders="eb el"
[ $mode = checker ] && orders=eb
for order in $orders; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu levels="-O1 -O2 -O3 -Os"
  else cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu levels="-O2 -Os"; fi
  [ $mode = checker ] && levels=-O2
  $cc $flags -c "$dynstart" -o dynstart_$order.o || exit 1
  for opt in $levels; do
    d=live_$order$opt
    rm -rf $d && mkdir $d || exit 1
    build $order $opt || continue
    [ $mode = checker ] && parts=
    for p in $parts; do
      $q ./$d/gnu $p > $d/gnu.out; gs=$?
      [ -s $d/gnu.out ] && [ $gs = 0 ] || bad "$order $opt $p: GNU's program exits $gs"
      $q -L $root ./$d/telmar.exe $p > $d/exe.out 2> /dev/null; es=$?
      $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" ./$d/over.exe $p > $d/over.out 2> /dev/null; os=$?
      runs=$((runs + 2))
      if ! cmp -s $d/gnu.out $d/exe.out || [ $gs != $es ]; then
        bad "$order $opt $p: telmar's program exits $es (GNU's $gs)"; diff $d/gnu.out $d/exe.out | head -6
      fi
      if ! cmp -s $d/gnu.out $d/over.out || [ $gs != $os ]; then
        bad "$order $opt $p: the program over telmar's libfx.so exits $os (GNU's $gs)"; diff $d/gnu.out $d/over.out | head -6
      fi
    done
    "$convcheck" $d/exe.dump $d/telmar.exe > $d/exe.chk 2>&1 || { bad "$order $opt: convcheck on the program"; cat $d/exe.chk; }
    "$convcheck" $d/so.dump $d/libfx.so > $d/so.chk 2>&1 || { bad "$order $opt: convcheck on libfx.so"; cat $d/so.chk; }
  done
done

# convcheck against outputs patched the wrong ways (big-endian -O2, whose
# procedures show every shape above).  The words are found in the
# disassembly of the good program by what they do.
d=live_eb-O2
if [ $mode = run ]; then
  [ $fail = 0 ] && echo "$runs runs as GNU's, conversions checked"
  exit $fail
elif [ -f $d/telmar.exe ]; then
  dis=$(mips-linux-gnu-objdump -d --no-show-raw-insn $d/telmar.exe)
  raw=$(mips-linux-gnu-objdump -d $d/telmar.exe)
  # The lines of procedure $1's disassembly (address, then the instruction).
  proc() { awk -v p="<$1>:" '$2 == p { on = 1; next } /^$/ { on = 0 } on' <<< "$dis"; }
  word() { awk -v a="$1:" '$1 == a { print "0x" $2; exit }' <<< "$raw"; }
  # Patches words (pairs of address and value after $2) in a copy and
  # expects convcheck to find a fault whose message matches $2.
  patched() {
    local tag=$1 want=$2
    shift 2
    cp $d/telmar.exe $d/patched.exe
    while [ $# -ge 2 ]; do
      if [ -z "$1" ]; then bad "checker, $tag: no word to patch"; return; fi
      "$elfpatch" $d/patched.exe set-word 0x$1 $2 > /dev/null || { bad "checker, $tag: elfpatch"; return; }
      shift 2
    done
    "$convcheck" $d/exe.dump $d/patched.exe > $d/patched.chk 2>&1; st=$?
    if [ $st != 1 ]; then bad "checker, $tag: convcheck exits $st, not 1"; cat $d/patched.chk
    elif ! grep -q "$want" $d/patched.chk; then bad "checker, $tag: no finding that says \"$want\""; cat $d/patched.chk; fi
  }
  plus() { [ -n "$1" ] && printf '0x%08x' $(($(word $1) + $2)); }
  # t9_chain's out pointer lives in t9 across the calls: its reload left
  # out, the results go through the callee's address.
  at=$(proc t9_chain | awk '$2 == "lw" && $3 ~ /^t9,[0-9]+\(sp\)$/ { sub(":", "", $1); print $1; exit }')
  patched "t9 not restored" "t9keep.o: .*a store the original does not make" "$at" 0
  # hooks_fill: the copy of the GOT's address in the slot of a branch that
  # tests the register, left out (a nop).
  at=$(proc hooks_fill | awk '{ sub(":", "", $1) } prev2 ~ /^lw .*\(gp\)$/ && prev1 ~ /^beqz / && $2 == "move" { print $1; exit }
                              { prev2 = prev1; prev1 = $2 " " $3 }')
  patched "a slot's copy left out" "hislot.o: .*a different value stored" "$at" 0
  # spx_sum reads local word k through sp plus 4k: at 32 in place of 16.
  at=$(proc spx_sum | awk '$2 == "lw" && $3 == "a0,16(t0)" { sub(":", "", $1); print $1; exit }')
  patched "a frame word 16 bytes off" "spidx.o: .*argument register a0 differs" "$at" "$(plus "$at" 16)"
  # sw_first's gp slot moved into the home area at 0(sp): the save and the
  # reload after the call.
  at=$(proc sw_first | awk '$2 == "sw" && $3 ~ /^gp,[0-9]+\(sp\)$/ { sub(":", "", $1); print $1; exit }')
  ld=$(proc sw_first | awk '$2 == "lw" && $3 ~ /^gp,[0-9]+\(sp\)$/ { sub(":", "", $1); print $1; exit }')
  patched "the gp slot at 0(sp)" "shrink.o: .*sw gp,0(sp)" "$at" 0xafbc0000 "$ld" 0x8fbc0000
  # bf_frame's gp slot lies more than 32 KB above sp: gp comes back through
  # lui gp; addu gp,gp,sp; lw gp,n(gp).  That load 4 bytes off, the next
  # call through the GOT goes elsewhere.
  at=$(proc bf_frame | awk '$2 == "lw" && $3 ~ /^gp,-?[0-9]+\(gp\)$/ { sub(":", "", $1); print $1; exit }')
  patched "gp reloaded 4 bytes off" "bigframe.o: .*the call goes to" "$at" "$(plus "$at" 4)"
  # tab_sum's first conditional branch one word further.
  at=$(proc tab_sum | awk '$2 ~ /^b(eq|ne|eqz|nez)$/ { sub(":", "", $1); print $1; exit }')
  patched "a branch one word off" "hislot.o: .*the branch goes to" "$at" "$(plus "$at" 1)"
else
  bad "no big-endian -O2 program for the checker's patches"
fi

[ $fail = 0 ] && echo "good conversions passed, patched outputs found out"
exit $fail
