#!/bin/bash
# Dynamic links of gcc objects (no .mdebug, non-PIC) by telmar alone against
# the cross C library's libc.so.6, with a start routine of the test's own
# (the library's crt1.o is position-independent and stays refused), and a
# shared object that telmar builds with a function table in its data; both
# byte orders, run under qemu beside GNU ld's dynamic link of the same
# sources, whose output and status are the expected ones.  GNU ld takes no
# -mno-abicalls object into a dynamic link, so its program is compiled in
# the compiler's default (abicalls) form and started by the library's crt1.
# The objects are MIPS I code: the conversion relies on MIPS I load delays
# (gcc's default ISA lets a load's result be used by the next instruction).
# The program and the shared object are compiled at the same level, -O0
# (a frame pointer, "move $fp,$sp"), -O1 and -O2 (high halves of
# addresses in the delay slots of calls), one link per level and order.
# The same for the static links' program and its second object (a switch,
# strings and doubles), -O1, -O2 and -Os.
# Then the refusals of a symbol that nothing defines (status 1, the
# "Unresolved" warning naming it, the output not executable) and of code
# for gcc's default ISA, which has no load delays.
set -u
telmar=$1 src=$2
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
# Runs telmar's program under qemu (options before --, the program's
# arguments after) and compares its output and status with GNU's, kept in
# $d/gnu.out and $gs.
run_beside_gnu() {
  local tag=$1 exe=$2
  shift 2
  local -a opts=()
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" "${opts[@]}" ./$exe "$@" > $d/telmar.out; ts=$?
  runs=$((runs + 1))
  if ! cmp -s $d/gnu.out $d/telmar.out || [ $gs != $ts ]; then
    bad "$tag: telmar's program exits $ts (GNU's $gs)"; diff $d/gnu.out $d/telmar.out | head -10
  fi
}
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu
  else cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  $cc $flags -c "$src/dynstart.S" -o dynstart_$order.o || exit 1
  for opt in -O0 -O1 -O2; do
    tag="$order, $opt" d=dyn_$order$opt
    rm -rf $d && mkdir $d || exit 1
    $cc $opt $flags -c "$src/dynmain.c" -o $d/main.o || exit 1
    $cc $opt $flags -c "$src/dynlib.c" -o $d/lib.o || exit 1
    $cc $opt -c "$src/dynmain.c" -o $d/gnumain.o || exit 1
    $cc $opt -c "$src/dynlib.c" -o $d/gnulib.o || exit 1
    $cc $d/gnumain.o $d/gnulib.o -o $d/gnu.exe || exit 1
    $q -L $root ./$d/gnu.exe one two > $d/gnu.out; gs=$?
    [ -s $d/gnu.out ] || bad "$tag: GNU's program printed nothing"
    if ! "$telmar" -elf -shared -o $d/libdyn.so $d/lib.o > $d/lib.txt 2>&1; then
      bad "$tag: telmar libdyn.so"; cat $d/lib.txt; continue
    fi
    mips-linux-gnu-readelf -r $d/libdyn.so | grep -q R_MIPS_REL32 || bad "$tag: libdyn.so has no R_MIPS_REL32"
    if ! "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/telmar.exe dynstart_$order.o $d/main.o $d/libdyn.so \
        $root/lib/libc.so.6 > $d/link.txt 2>&1; then
      bad "$tag: telmar"; cat $d/link.txt; continue
    fi
    grep -q 'ERROR: AddressSanitizer\|runtime error\|assertion' $d/link.txt && { bad "$tag: telmar says"; cat $d/link.txt; }
    # gcc's references carry no type: neither text nor data to disagree with
    # the library's definitions.
    grep -q 'but defined as' $d/link.txt && { bad "$tag: a type warning"; cat $d/link.txt; }
    mips-linux-gnu-readelf -d $d/telmar.exe | grep -q 'Shared library: \[libc.so.6\]' || bad "$tag: no DT_NEEDED libc.so.6"
    # The shared object's table is data, its procedure text.
    syms=$(mips-linux-gnu-readelf --dyn-syms -W $d/telmar.exe)
    grep -q ' OBJECT  *GLOBAL .* UND optab$' <<< "$syms" && grep -q ' FUNC  *GLOBAL .* UND apply$' <<< "$syms" ||
      { bad "$tag: symbol types"; grep 'optab\|apply' <<< "$syms"; }
    for env in "" "-E LD_BIND_NOW=1"; do
      run_beside_gnu "$tag $env" $d/telmar.exe $env -- one two
    done
  done
done

# The static links' program over a second object (a switch whose cases
# return, in a jump table; a table of strings; main in .text.startup, whose
# size is no multiple of 16, before the second object's code; at -Os a
# procedure that follows another without a return between them): both
# objects in the program, and the second one as a shared object, whose
# table of strings in read-only data the run-time linker relocates
# (DT_TEXTREL).
for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu
  else cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  for opt in -O1 -O2 -Os; do
    tag="$order, prog $opt" d=prog_$order$opt
    rm -rf $d && mkdir $d || exit 1
    for f in prog helper; do
      $cc $opt $flags -c "$src/$f.c" -o $d/$f.o || exit 1
      $cc $opt -c "$src/$f.c" -o $d/gnu$f.o || exit 1
    done
    $cc $d/gnuprog.o $d/gnuhelper.o -o $d/gnu.exe || exit 1
    $q -L $root ./$d/gnu.exe > $d/gnu.out; gs=$?
    [ -s $d/gnu.out ] || bad "$tag: GNU's program printed nothing"
    for kind in exe so; do
      if [ $kind = exe ]; then
        objs="$d/prog.o $d/helper.o"
      else
        "$telmar" -elf -shared -o $d/libhelper.so $d/helper.o > $d/lib.txt 2>&1 ||
          { bad "$tag: telmar libhelper.so"; cat $d/lib.txt; continue; }
        objs="$d/prog.o $d/libhelper.so"
        if [ $opt != -O1 ]; then
          mips-linux-gnu-readelf -d $d/libhelper.so | grep -q '(TEXTREL)' || bad "$tag: no DT_TEXTREL"
        fi
      fi
      if ! "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/$kind.exe dynstart_$order.o $objs \
          $root/lib/libc.so.6 > $d/link.txt 2>&1; then
        bad "$tag $kind: telmar"; cat $d/link.txt; continue
      fi
      run_beside_gnu "$tag $kind" $d/$kind.exe --
    done
  done
done

# A call of a procedure that neither the objects nor the libraries define.
printf 'int nosuch(int);\nint main(void) { return nosuch(3); }\n' > undef.c
mips-linux-gnu-gcc -O1 $flags -c undef.c -o undef.o || exit 1
rm -f undef.exe
"$telmar" -elf -I /lib/ld.so.1 -e __start -o undef.exe dynstart_eb.o undef.o /usr/mips-linux-gnu/lib/libc.so.6 > undef.txt 2>&1
st=$?
[ $st = 1 ] || bad "undefined: status $st"
grep -q '^Warning: Unresolved' undef.txt && grep -qx 'nosuch' undef.txt || { bad "undefined: message"; cat undef.txt; }
[ -x undef.exe ] && bad "undefined: the output is executable"

# gcc's default ISA (MIPS32r2: no load delays, branch-likely) is refused by
# the conversion, the object named, in a program and in a shared object.
for f in main lib; do
  mips-linux-gnu-gcc -O1 -mfp32 -mno-abicalls -fno-pic -c "$src/dyn$f.c" -o r2$f.o || exit 1
done
for kind in exe so; do
  rm -f r2.$kind
  if [ $kind = exe ]; then
    obj=r2main.o
    "$telmar" -elf -I /lib/ld.so.1 -e __start -o r2.$kind dynstart_eb.o $obj dyn_eb-O1/libdyn.so \
      /usr/mips-linux-gnu/lib/libc.so.6 > r2.txt 2>&1
  else
    obj=r2lib.o
    "$telmar" -elf -shared -o r2.$kind $obj > r2.txt 2>&1
  fi
  st=$?
  [ $st = 1 ] || bad "MIPS32r2 $kind: status $st"
  grep -qx "$obj: MIPS32r2 code cannot be converted for a dynamic link (MIPS I code only: -march=mips1)" r2.txt ||
    { bad "MIPS32r2 $kind: message"; cat r2.txt; }
  grep -q 'assertion' r2.txt && bad "MIPS32r2 $kind: an assertion"
  [ -e r2.$kind ] && bad "MIPS32r2 $kind: output left"
done

[ $fail = 0 ] && echo "$runs runs agree, 3 refusals"
exit $fail
