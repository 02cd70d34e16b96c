#!/bin/bash
# Frames the conversion grows by the gp slot, in gcc's code, linked by
# telmar as a dynamic program and as a shared object under a program, run
# under qemu beside GNU ld's static link of the same objects (whose output
# and status are the expected ones):
#   bounds  local arrays walked by pointer to bounds gcc forms past their
#           ends (beyond the whole frame) and below their starts (below
#           sp), beside the address of a stack parameter; a pointer
#           variable that holds a parameter's address, then a local's;
#   big     frames of more than 32 KB made in two steps: the second step in
#           the first branch's delay slot, arguments reached as sp plus a
#           lui/ori constant, floating-point registers saved at the top of
#           the first step, a call of a procedure of the same file, the
#           release's size set before such a call and kept across it;
#   far     an argument of almost 32 KB passed by value to a procedure (in
#           assembler) whose displacements of 0x7ff0 and more no longer
#           reach its words once its frame has grown;
#   fp      procedures built with a frame pointer whose blocks lie in
#           another order than they run (an early return's epilogue before
#           a block that still addresses the frame through s8; s8 copied in
#           a branch's delay slot, sp taken back from it before a tail
#           call), and in assembler a tail call laid out before a jump
#           table's dispatch and a large frame's second step sized by li;
#   idx     large frames reached through constant indexes set on several
#           ways into the addu of sp (a branch's delay slot and the
#           fall-through, another constant by the way in), an argument as
#           an array's index, and an address low in the frame that gcc
#           adds a large constant to for the arguments;
#   noret   large frames whose blocks end in calls that never return (exit,
#           __assert_fail, procedures of the same file whose code never
#           returns), laid out so that a block's first word, the constant
#           index, goes into the delay slot of the branch to it and the
#           word that adds it to sp or s8 follows the call of the block
#           before; in assembler the same after exit and with the index
#           kept in s0 across __assert_fail; the ways that leave
#           through those blocks (noretways, in child processes) at -O2;
#           and a C++ program whose blocks end in throws.
# Every level big-endian, -O1 and -O2 little-endian; each conversion is
# also given to convcheck, which must find nothing.  Then a start routine
# that rounds sp down before its frame links and runs, big-endian; and in
# both byte orders the assembler shape after a call that may return (of a
# procedure of another object, of an exit that the link itself defines, of a
# procedure of the same file that returns on one way, directly or after a
# call of another that returns) is refused, while after one that never
# returns it links.
set -u
telmar=$1 convcheck=$2 src=$3 dynstart=$4
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
parts="bounds big far fp idx noret"

for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu levels="-O0 -O1 -O2 -O3 -Os"
  else cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu levels="-O1 -O2"; fi
  $cc $flags -c "$dynstart" -o dynstart_$order.o || exit 1
  for opt in $levels; do
    d=frame_$order$opt
    rm -rf $d && mkdir $d || exit 1
    ok=1
    for s in main bounds big far bigidx; do $cc $opt $flags -c "$src/$s.c" -o $d/$s.o || ok=0; done
    $cc $opt $flags -fno-omit-frame-pointer -c "$src/fpearly.c" -o $d/fpearly.o || ok=0
    $cc $opt $flags -c "$src/noret.c" -o $d/noret.o || ok=0
    $cc $opt $flags -fno-omit-frame-pointer -c "$src/noretfp.c" -o $d/noretfp.o || ok=0
    $cc $flags -c "$src/far.S" -o $d/fars.o || ok=0
    $cc $flags -c "$src/fpasm.S" -o $d/fpasm.o || ok=0
    $cc $flags -DCALLEE=exit -c "$src/noretidx.S" -o $d/noretidx.o || ok=0
    [ $ok = 1 ] || { bad "$order $opt: gcc"; continue; }
    libs="$d/bounds.o $d/big.o $d/far.o $d/fars.o $d/bigidx.o $d/fpearly.o $d/fpasm.o $d/noret.o $d/noretfp.o $d/noretidx.o"
    $cc -static -mno-abicalls -o $d/gnu $d/main.o $libs 2> /dev/null || { bad "$order $opt: GNU ld"; continue; }
    TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/telmar.exe dynstart_$order.o \
      $d/main.o $libs $root/lib/libc.so.6 > $d/exe.txt 2>&1 || { bad "$order $opt: telmar's program"; cat $d/exe.txt; continue; }
    TELMAR_CONV_DUMP=$d/so.dump "$telmar" -elf -shared -o $d/libfr.so $libs > $d/so.txt 2>&1 ||
      { bad "$order $opt: telmar's libfr.so"; cat $d/so.txt; continue; }
    "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/over.exe dynstart_$order.o $d/main.o $d/libfr.so \
      $root/lib/libc.so.6 > $d/over.txt 2>&1 || { bad "$order $opt: telmar's program over libfr.so"; cat $d/over.txt; continue; }
    grep -q 'ERROR: AddressSanitizer\|runtime error\|assertion' $d/exe.txt $d/so.txt $d/over.txt &&
      { bad "$order $opt: telmar says"; cat $d/exe.txt $d/so.txt $d/over.txt; }
    ways=; [ $opt = -O2 ] && ways=noretways
    for p in $parts $ways; do
      $q ./$d/gnu $p > $d/gnu.out; gs=$?
      [ -s $d/gnu.out ] && [ $gs = 0 ] || bad "$order $opt $p: GNU's program exits $gs"
      # (noretways forks 32 times, each costly under qemu.)
      t=20; [ $p = noretways ] && t=180
      timeout $t $q -L $root ./$d/telmar.exe $p > $d/exe.out 2> /dev/null; es=$?
      timeout $t $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" ./$d/over.exe $p > $d/over.out 2> /dev/null; os=$?
      runs=$((runs + 2))
      if ! cmp -s $d/gnu.out $d/exe.out || [ $gs != $es ]; then
        bad "$order $opt $p: telmar's program exits $es (GNU's $gs)"; diff $d/gnu.out $d/exe.out | head -6
      fi
      if ! cmp -s $d/gnu.out $d/over.out || [ $gs != $os ]; then
        bad "$order $opt $p: the program over telmar's libfr.so exits $os (GNU's $gs)"; diff $d/gnu.out $d/over.out | head -6
      fi
    done
    "$convcheck" $d/exe.dump $d/telmar.exe > $d/exe.chk 2>&1 || { bad "$order $opt: convcheck on the program"; cat $d/exe.chk; }
    "$convcheck" $d/so.dump $d/libfr.so > $d/so.chk 2>&1 || { bad "$order $opt: convcheck on libfr.so"; cat $d/so.chk; }
  done
done

# The start routine that rounds sp down, linked alone with the C library
# (no start files): main's line, then exit's status 3, as its source says.
cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu d=frame_start
rm -rf $d && mkdir $d || exit 1
if $cc $flags -c "$src/start.S" -o $d/start.o && $cc -O2 $flags -c "$src/startmain.c" -o $d/startmain.o; then
  if TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/telmar.exe $d/start.o $d/startmain.o \
       $root/lib/libc.so.6 > $d/exe.txt 2>&1; then
    out=$($q -L $root ./$d/telmar.exe 2> /dev/null); es=$?
    runs=$((runs + 1))
    [ "$out" = started ] && [ $es = 3 ] || bad "start: telmar's program prints \"$out\" and exits $es (not started, 3)"
    "$convcheck" $d/exe.dump $d/telmar.exe > $d/exe.chk 2>&1 || { bad "start: convcheck"; cat $d/exe.chk; }
  else
    bad "start: telmar's program"; cat $d/exe.txt
  fi
else
  bad "start: gcc"
fi

# C++ code whose blocks end in throws (__cxa_throw, and std::vector::at's
# std::__throw_out_of_range_fmt before a block whose index gcc -O1 sets in
# the delay slot of the branch to it), caught by the caller, as GNU's.
for order in eb el; do
  if [ $order = eb ]; then cxx=mips-linux-gnu-g++ q=qemu-mips root=/usr/mips-linux-gnu levels="-O1 -O2"
  else cxx=mipsel-linux-gnu-g++ q=qemu-mipsel root=/usr/mipsel-linux-gnu levels="-O1"; fi
  for opt in $levels; do
    d=frame_cxx_$order$opt
    rm -rf $d && mkdir $d || exit 1
    $cxx $opt $flags -c "$src/throws.cc" -o $d/throws.o || { bad "$order $opt throws: g++"; continue; }
    $cxx -static -mno-abicalls -o $d/gnu $d/throws.o 2> /dev/null || { bad "$order $opt throws: GNU ld"; continue; }
    TELMAR_CONV_DUMP=$d/exe.dump "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/telmar.exe dynstart_$order.o $d/throws.o \
      $root/lib/libstdc++.so.6 $root/lib/libgcc_s.so.1 $root/lib/libc.so.6 > $d/exe.txt 2>&1 ||
      { bad "$order $opt throws: telmar's program"; cat $d/exe.txt; continue; }
    grep -q 'ERROR: AddressSanitizer\|runtime error\|assertion' $d/exe.txt && { bad "$order $opt throws: telmar says"; cat $d/exe.txt; }
    $q ./$d/gnu > $d/gnu.out; gs=$?
    timeout 20 $q -L $root ./$d/telmar.exe > $d/exe.out 2> /dev/null; es=$?
    runs=$((runs + 1))
    [ -s $d/gnu.out ] && [ $gs = 0 ] || bad "$order $opt throws: GNU's program exits $gs"
    cmp -s $d/gnu.out $d/exe.out && [ $es = $gs ] ||
      { bad "$order $opt throws: telmar's program exits $es (GNU's $gs)"; diff $d/gnu.out $d/exe.out | head -6; }
    "$convcheck" $d/exe.dump $d/telmar.exe > $d/exe.chk 2>&1 || { bad "$order $opt throws: convcheck"; cat $d/exe.chk; }
  done
done

# The index after a call: refused where the call may return, linked where
# it never does (each a shared object of the one object, with exitown.S
# where the link defines exit itself).
why="procedure rf_pick, instruction 0x5d1021: sp plus an index not known in a frame made in two steps"
for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc; else cc=mipsel-linux-gnu-gcc; fi
  d=frame_idx_$order
  rm -rf $d && mkdir $d || exit 1
  $cc $flags -c "$src/exitown.S" -o $d/exitown.o || { bad "$order idx: gcc"; continue; }
  while read -r name want defs extra; do
    $cc $flags ${defs//,/ } -c "$src/noretidx.S" -o $d/$name.o || { bad "$order idx $name: gcc"; continue; }
    TELMAR_CONV_DUMP=$d/$name.dump "$telmar" -elf -shared -o $d/$name.so $d/$name.o ${extra:+$d/$extra} > $d/$name.txt 2>&1
    st=$?
    grep -q 'ERROR: AddressSanitizer\|runtime error\|assertion' $d/$name.txt && { bad "$order idx $name: telmar says"; cat $d/$name.txt; }
    if [ $want = refused ]; then
      [ $st = 1 ] && [ ! -e $d/$name.so ] && grep -q "object $d/$name.o, $why" $d/$name.txt ||
        { bad "$order idx $name: telmar exits $st, not refused for rf_pick's index"; cat $d/$name.txt; }
    elif [ $st != 0 ]; then
      bad "$order idx $name: telmar exits $st"; cat $d/$name.txt
    else
      "$convcheck" $d/$name.dump $d/$name.so > $d/$name.chk 2>&1 || { bad "$order idx $name: convcheck"; cat $d/$name.chk; }
    fi
  done << 'EOF'
other refused -DCALLEE=rf_index
exit linked -DCALLEE=exit
ownexit refused -DCALLEE=exit exitown.o
endsome refused -DCALLEE=rf_end,-DRF_RETURNS
endlate refused -DCALLEE=rf_end,-DRF_RETURNS_LATE
ends linked -DCALLEE=rf_end
EOF
done

[ $fail = 0 ] && echo "$runs runs as GNU's, conversions checked"
exit $fail
