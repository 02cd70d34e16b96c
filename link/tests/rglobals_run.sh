#!/bin/bash
# The global symbols of telmar's ELF outputs keep what the inputs' symbol
# tables say of them, as GNU ld keeps it, in both byte orders at -O2:
#   - telmar -elf -r of C objects (sized procedures and objects, weak
#     definitions that strong ones of other sizes replace, in either order,
#     a hidden reference that makes another file's default definition
#     hidden, hidden and protected procedures, a cleanup's hidden weak
#     DW.ref.__gcc_personality_v0, undefined references) and of C++ objects
#     (a unique object, weak template instances, vtables and type
#     information): every global symbol's type, binding, visibility, size
#     and definedness, and the file's OS/ABI, are those of GNU ld -r;
#     GNU ld links telmar's output of the C objects into a program that
#     prints what GNU's link of the objects prints;
#   - telmar's dynamic programs of the same C and C++ objects: every symbol
#     the objects define has the type, binding and visibility of GNU ld's
#     dynamic link of them, and its size (a procedure's only sized: the
#     conversion grows the code), and the programs print what GNU's print.
set -u
telmar=$1 src=$2 dynstart=$3
fail=0 checks=0
bad() { echo "FAIL $*"; fail=1; }

# Every global symbol of a relocatable file: name, type, binding,
# visibility, size and "UND" for an undefined one.
globals() {
  mips-linux-gnu-readelf -sW "$1" | awk '$1 ~ /^[0-9]+:$/ && $8 != "" && $5 != "LOCAL" {
    print $8, $4, $5, $6, "size=" $3, ($7 == "UND" ? "UND" : "") }' | sort
}
osabi() { mips-linux-gnu-readelf -h "$1" | grep 'OS/ABI'; }
# The symbols a file's .symtab defines: name, type, binding, visibility and
# size ("sized" or 0 for a procedure).
defined() {
  mips-linux-gnu-readelf -sW "$1" | awk '/^Symbol table .\.symtab/ { on = 1; next } /^Symbol table/ { on = 0 }
    on && $1 ~ /^[0-9]+:$/ && $8 != "" && $7 != "UND" && $4 != "SECTION" && $4 != "FILE" {
      print $8, $4, $5, $6, ($4 == "FUNC" ? ($3 > 0 ? "sized" : 0) : $3) }' | sort
}
# Those of the names the objects given define themselves.
of_objects() {  # file, objects...
  local f=$1
  shift
  for o in "$@"; do defined "$o"; done | awk '{ print $1 }' | sort -u > names.tmp
  defined "$f" | awk 'NR == FNR { want[$1] = 1; next } $1 in want' names.tmp -
}

for order in eb el; do
  if [ $order = eb ]; then p=mips-linux-gnu q=qemu-mips root=/usr/mips-linux-gnu
  else p=mipsel-linux-gnu q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  flags="-O2 -march=mips1 -mfp32 -mno-abicalls -fno-pic"
  d=$order
  rm -rf $d && mkdir $d || exit 1
  for f in rg_data rg_weak rg_strong rg_cmain; do $p-gcc $flags -c "$src/$f.c" -o $d/$f.o || exit 1; done
  $p-gcc $flags -fexceptions -c "$src/rg_cleanup.c" -o $d/rg_cleanup.o || exit 1
  for f in rg_cxx rg_cxxmain; do $p-g++ $flags -c "$src/$f.cc" -o $d/$f.o || exit 1; done
  $p-gcc $flags -c "$dynstart" -o $d/dynstart.o || exit 1
  c_objs="$d/rg_data.o $d/rg_cleanup.o $d/rg_weak.o $d/rg_strong.o"

  # ---- relocatable outputs ----
  k=0
  for objs in "$c_objs" "$d/rg_strong.o $d/rg_weak.o $d/rg_cleanup.o $d/rg_data.o" "$d/rg_cxx.o" \
              "$d/rg_cxx.o $d/rg_data.o $d/rg_cleanup.o $d/rg_weak.o"; do
    k=$((k + 1)) tag="$order -r set $k"
    $p-ld -r -o $d/gnu_r$k.o $objs || exit 1
    rm -f $d/r$k.o
    if ! "$telmar" -elf -r -o $d/r$k.o $objs > $d/r$k.txt 2>&1; then bad "$tag: telmar -r"; cat $d/r$k.txt; continue; fi
    globals $d/gnu_r$k.o > $d/gnu_r$k.syms
    globals $d/r$k.o > $d/r$k.syms
    checks=$((checks + 1))
    cmp -s $d/gnu_r$k.syms $d/r$k.syms || { bad "$tag: the global symbols (< GNU ld -r, > telmar -r)"; diff $d/gnu_r$k.syms $d/r$k.syms; }
    [ "$(osabi $d/gnu_r$k.o)" = "$(osabi $d/r$k.o)" ] || bad "$tag: $(osabi $d/r$k.o), GNU ld's $(osabi $d/gnu_r$k.o)"
  done
  # What the sets hold, in GNU's output: the cases are there to compare.
  for want in "1:knob OBJECT GLOBAL DEFAULT size=32 " "2:knob OBJECT GLOBAL DEFAULT size=32 " \
              "1:shared_x OBJECT GLOBAL HIDDEN size=4 " "1:DW.ref.__gcc_personality_v0 OBJECT WEAK HIDDEN size=4 " \
              "1:ext_touch NOTYPE GLOBAL DEFAULT size=0 UND" "1:prot_proc FUNC GLOBAL PROTECTED" \
              "3:_ZZ7countervE1v OBJECT UNIQUE DEFAULT size=4 " "3:_ZTV6Square OBJECT WEAK DEFAULT size=20 "; do
    grep -qF "${want#*:}" $d/gnu_r${want%%:*}.syms || bad "$order: GNU ld -r's set ${want%%:*} lacks \"${want#*:}\""
  done

  # GNU ld's programs of the C objects and of telmar's -r output of them.
  $p-gcc -no-pie $d/rg_cmain.o $c_objs -o $d/gnu_c.exe 2> /dev/null || exit 1
  $q -L $root ./$d/gnu_c.exe > $d/gnu_c.out || bad "$order: GNU's C program exits $?"
  [ -s $d/gnu_c.out ] || bad "$order: GNU's C program printed nothing"
  if [ -e $d/r1.o ]; then
    if $p-gcc -no-pie $d/rg_cmain.o $d/r1.o -o $d/gnu_of_r.exe 2> $d/gr.txt; then
      $q -L $root ./$d/gnu_of_r.exe > $d/gnu_of_r.out
      cmp -s $d/gnu_c.out $d/gnu_of_r.out || { bad "$order: GNU ld's program of telmar -r prints"; cat $d/gnu_of_r.out; }
    else
      bad "$order: GNU ld refuses telmar's -r output"; cat $d/gr.txt
    fi
  fi

  # ---- dynamic programs ----
  $p-g++ -no-pie $d/rg_cxxmain.o $d/rg_cxx.o -o $d/gnu_cxx.exe 2> /dev/null || exit 1
  $q -L $root ./$d/gnu_cxx.exe > $d/gnu_cxx.out || bad "$order: GNU's C++ program exits $?"
  [ -s $d/gnu_cxx.out ] || bad "$order: GNU's C++ program printed nothing"
  for kind in c cxx; do
    tag="$order $kind program"
    if [ $kind = c ]; then objs="$d/rg_cmain.o $c_objs" libs="$root/lib/libgcc_s.so.1 $root/lib/libc.so.6"
    else objs="$d/rg_cxxmain.o $d/rg_cxx.o" libs="$root/lib/libstdc++.so.6 $root/lib/libgcc_s.so.1 $root/lib/libc.so.6"; fi
    if ! "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/t_$kind.exe $d/dynstart.o $objs $libs > $d/t_$kind.txt 2>&1; then
      bad "$tag: telmar"; cat $d/t_$kind.txt; continue
    fi
    $q -L $root ./$d/t_$kind.exe > $d/t_$kind.out
    cmp -s $d/gnu_$kind.out $d/t_$kind.out || { bad "$tag prints"; diff $d/gnu_$kind.out $d/t_$kind.out; }
    of_objects $d/gnu_$kind.exe $objs > $d/gnu_$kind.syms
    of_objects $d/t_$kind.exe $objs > $d/t_$kind.syms
    checks=$((checks + 1))
    [ "$(wc -l < $d/gnu_$kind.syms)" -ge 15 ] || bad "$tag: GNU's program defines only $(wc -l < $d/gnu_$kind.syms) of the symbols"
    cmp -s $d/gnu_$kind.syms $d/t_$kind.syms || { bad "$tag: the symbols (< GNU ld, > telmar)"; diff $d/gnu_$kind.syms $d/t_$kind.syms; }
  done
done
[ $fail = 0 ] && echo "$checks checks agree"
exit $fail
