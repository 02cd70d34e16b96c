#!/bin/bash
# The symbols of programs and shared objects: telmar's .symtab names the
# inputs' static procedures and objects and sizes every procedure, so that
# nm, a debugger or a profiler can say which procedure a pc lies in.  gcc
# objects (plib.c: static procedures and objects, a hidden, a weak and
# plain global procedures and sized global data), -O0 and -O2, both byte
# orders:
#   - a static program: every symbol the inputs define is in .symtab with
#     the file, name, type, binding, visibility, size and section GNU ld's
#     static link of the same objects gives it;
#   - a dynamic program (the code converted) and a shared object of plib.o
#     with a program over it: the same symbols with GNU's type, binding and
#     visibility; the procedures sized, never overlapping;
#   - a static program of telmar's MIPS COFF -r output of plib.c compiled
#     with .mdebug (the symbolic tables' procedures): the procedures, static
#     and global, with GNU's sizes.
# In every output the places the program prints of its procedures and
# objects (relative to lib_entry) are the symbols' values, and each return
# address a procedure leaves in the probe lies inside that procedure's
# symbol and no other procedure's.  Every program prints GNU's results.
set -u
telmar=$1 src=$2 rtsrc=$3 startsrc=$4 dynstart=$5
fail=0 checks=0
bad() { echo "FAIL $*"; fail=1; }

# The symbols a file defines, one line each: "file name type bind vis size
# section", file the name of the FILE symbol before a local one ("-" for a
# global), section by name, ABS for an absolute symbol.
defined_syms() {
  { mips-linux-gnu-readelf -SW "$1"; mips-linux-gnu-readelf -sW "$1"; } | awk '
    /^ *\[ *[0-9]+\] / { i = $0; sub(/^ *\[ */, "", i); sub(/\].*/, "", i)
                         s = $0; sub(/^[^]]*\] */, "", s); split(s, f, " "); sec[i + 0] = f[1]; next }
    /^Symbol table .\.symtab/ { on = 1; next }
    /^Symbol table/ { on = 0; next }
    BEGIN { file = "-" }
    on && $1 ~ /^[0-9]+:$/ && NF >= 8 && $4 != "SECTION" && $7 != "UND" {
      where = $7 == "ABS" ? "ABS" : sec[$7 + 0]
      if ($4 == "FILE") { file = $8; print file, $8, $4, $5, $6, $3, where; next }
      print ($5 == "LOCAL" ? file : "-"), $8, $4, $5, $6, $3, where }'
}
# The names the objects given define (their own .symtab).
input_names() { for f in "$@"; do defined_syms "$f"; done | awk '{ print $2 }' | sort -u; }
# The lines of $2 whose name is one of the names in file $1.
only_names() { awk 'NR == FNR { want[$1] = 1; next } $2 in want' "$1" "$2" | sort; }
# The same with each size as "sized" or "0".
only_names_sized() { only_names "$1" "$2" | awk '{ $6 = ($6 > 0) ? "sized" : "0"; print }'; }

# Checks the places report() printed ($2) against the .symtab of $1: each
# "sym NAME OFF" is NAME's value less lib_entry's; each "pc NAME OFF" lies
# inside NAME (after its start, before its end) and inside no other
# procedure.  Also: the sized procedures of the output do not overlap.
check_places() {
  local tag=$1 file=$2 out=$3 r
  r=$(mips-linux-gnu-readelf -sW "$file" | awk '
    function v(h,  i, x) { h = tolower(h); x = 0
      for (i = 1; i <= length(h); i++) x = x * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
      return x }
    /^Symbol table .\.symtab/ { on = 1; next }
    /^Symbol table/ { on = 0; next }
    on && $1 ~ /^[0-9]+:$/ && NF >= 8 && $7 != "UND" && ($4 == "FUNC" || $4 == "OBJECT") {
      if ($8 in at) dup[$8] = 1
      at[$8] = v($2); size[$8] = $3 + 0; type[$8] = $4
      if ($4 == "FUNC" && $3 + 0 > 0) { nf++; fs[nf] = v($2); fe[nf] = v($2) + $3; fn[nf] = $8 }
    }
    END {
      for (n in at) print "S", n, at[n], size[n], type[n], (n in dup)
      for (i = 1; i <= nf; i++) print "F", fn[i], fs[i], fe[i]
    }' | awk -v tag="$tag" '
    function v(h,  i, x) { h = tolower(h); x = 0
      for (i = 1; i <= length(h); i++) x = x * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
      return x }
    FILENAME == "-" && $1 == "S" { at[$2] = $3; size[$2] = $4; type[$2] = $5; dup[$2] = $6; next }
    FILENAME == "-" && $1 == "F" { nf++; fn[nf] = $2; fs[nf] = $3; fe[nf] = $4; next }
    $1 != "sym" && $1 != "pc" { next }
    !("lib_entry" in at) { print tag ": no lib_entry in .symtab"; exit }
    !($2 in at) { print tag ": " $2 " is not in .symtab"; next }
    dup[$2] { print tag ": " $2 " is in .symtab more than once"; next }
    # The program prints 32-bit differences.
    $1 == "sym" {
      n++
      if ((at[$2] - at["lib_entry"] + 4294967296) % 4294967296 != v($3))
        printf "%s: %s at 0x%x, the program has it at lib_entry (0x%x) + 0x%s\n", tag, $2, at[$2], at["lib_entry"], $3
      next }
    $1 == "pc" {
      n++; pc = (at["lib_entry"] + v($3)) % 4294967296
      if (type[$2] != "FUNC" || !(pc > at[$2] && pc < at[$2] + size[$2]))
        printf "%s: a return address in %s (0x%x) lies outside its symbol (%s 0x%x, size %d)\n", tag, $2, pc, type[$2], at[$2], size[$2]
      for (i = 1; i <= nf; i++)
        if (fn[i] != $2 && pc >= fs[i] && pc < fe[i]) printf "%s: the return address 0x%x in %s lies in %s\n", tag, pc, $2, fn[i]
    }
    END {
      if (n < 13) print tag ": only " n + 0 " places printed"
      # Procedures by address: each ends before the next begins.
      for (i = 1; i <= nf; i++) for (j = i + 1; j <= nf; j++)
        if (fs[i] < fe[j] && fs[j] < fe[i]) printf "%s: %s and %s overlap\n", tag, fn[i], fn[j]
    }' - "$out")
  checks=$((checks + 1))
  [ -z "$r" ] || { bad "$r"; }
}

# Runs a program and checks its result line against GNU's.
run() {  # tag, program, qemu options...
  local tag=$1 exe=$2
  shift 2
  $q -L $root "$@" ./$exe > $exe.out; local st=$?
  [ $st = 0 ] && grep -qxF "$(grep '^result ' $d/gnu.out)" $exe.out ||
    { bad "$tag: the program exits $st and prints"; head -3 $exe.out; }
}

for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc gld=mips-linux-gnu-ld q=qemu-mips root=/usr/mips-linux-gnu
  else cc=mipsel-linux-gnu-gcc gld=mipsel-linux-gnu-ld q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
  for opt in -O0 -O2; do
    tag="$order $opt" d=$order$opt
    rm -rf $d && mkdir $d || exit 1
    $cc $opt $flags -c "$src/plib.c" -o $d/plib.o || exit 1
    $cc $opt $flags -c "$src/pmain.c" -o $d/pmain.o || exit 1
    $cc -O1 $flags -ffreestanding -c "$rtsrc" -o $d/minirt.o || exit 1
    $cc $flags -c "$startsrc" -o $d/start.o || exit 1
    $cc $flags -c "$dynstart" -o $d/dynstart.o || exit 1
    static_objs="$d/start.o $d/pmain.o $d/plib.o $d/minirt.o"

    # The reference: GNU ld's static program.
    $gld -e __start -o $d/gnu.exe $static_objs || exit 1
    $q ./$d/gnu.exe > $d/gnu.out || bad "$tag: GNU's program exits $?"
    grep -q '^result ' $d/gnu.out || bad "$tag: GNU's program printed no result"
    input_names $static_objs > $d/names
    defined_syms $d/gnu.exe > $d/gnu.all
    only_names $d/names $d/gnu.all > $d/gnu.syms
    # The fixture's symbols are all there in GNU's program.
    for s in "plib.c helper FUNC LOCAL" "plib.c counter OBJECT LOCAL" "plib.c table OBJECT LOCAL" \
             "plib.c weights OBJECT LOCAL" "- hidden_step FUNC GLOBAL HIDDEN" "- tunable FUNC WEAK"; do
      grep -q "^$s " $d/gnu.syms || bad "$tag: GNU's program has no \"$s\""
    done

    # telmar's static program: GNU's symbols, every attribute.
    if "$telmar" -elf -non_shared -e __start -o $d/st.exe $static_objs > $d/st.txt 2>&1; then
      run "$tag static" $d/st.exe
      defined_syms $d/st.exe > $d/st.all
      only_names $d/names $d/st.all > $d/st.syms
      checks=$((checks + 1))
      cmp -s $d/gnu.syms $d/st.syms || { bad "$tag static: the symbols (< GNU ld, > telmar)"; diff $d/gnu.syms $d/st.syms; }
      check_places "$tag static" $d/st.exe $d/st.exe.out
    else
      bad "$tag: telmar's static link"; cat $d/st.txt
    fi

    # The converted code of a dynamic program: GNU's symbols but for the
    # sizes, which are those of the converted procedures.
    input_names $d/pmain.o $d/plib.o > $d/dnames
    only_names_sized $d/dnames $d/gnu.all > $d/gnu.dsyms
    if "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/dyn.exe $d/dynstart.o $d/pmain.o $d/plib.o \
        $root/lib/libc.so.6 > $d/dyn.txt 2>&1; then
      run "$tag dynamic" $d/dyn.exe
      defined_syms $d/dyn.exe > $d/dyn.all
      only_names_sized $d/dnames $d/dyn.all > $d/dyn.syms
      checks=$((checks + 1))
      cmp -s $d/gnu.dsyms $d/dyn.syms || { bad "$tag dynamic: the symbols (< GNU ld, > telmar)"; diff $d/gnu.dsyms $d/dyn.syms; }
      check_places "$tag dynamic" $d/dyn.exe $d/dyn.exe.out
      # Converted procedures grow: none is smaller than GNU's.
      r=$(awk 'NR == FNR { if ($3 == "FUNC") g[$2] = $6; next }
               $3 == "FUNC" && ($2 in g) && $6 + 0 < g[$2] + 0 { print $2, $6, "<", g[$2] }' $d/gnu.all $d/dyn.all)
      [ -z "$r" ] || bad "$tag dynamic: converted procedures smaller than GNU's: $r"
    else
      bad "$tag: telmar's dynamic link"; cat $d/dyn.txt
    fi

    # A shared object of plib.o and a program over it.
    mkdir -p $d/so
    if "$telmar" -elf -shared -o $d/so/libp.so $d/plib.o > $d/so.txt 2>&1 &&
       "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/so.exe $d/dynstart.o $d/pmain.o $d/so/libp.so \
         $root/lib/libc.so.6 > $d/so.txt 2>&1; then
      run "$tag shared object" $d/so.exe -E LD_LIBRARY_PATH=$PWD/$d/so
      defined_syms $d/so/libp.so > $d/so.all
      input_names $d/plib.o > $d/snames
      only_names_sized $d/snames $d/gnu.all > $d/gnu.ssyms
      only_names_sized $d/snames $d/so.all > $d/so.syms
      checks=$((checks + 1))
      cmp -s $d/gnu.ssyms $d/so.syms || { bad "$tag shared object: the symbols (< GNU ld, > telmar)"; diff $d/gnu.ssyms $d/so.syms; }
      check_places "$tag shared object" $d/so/libp.so $d/so.exe.out
    else
      bad "$tag: telmar's shared object and its program"; cat $d/so.txt
    fi

    # plib.c with .mdebug through telmar's MIPS COFF -r output: its symbolic
    # tables name the static procedures and give every procedure's size.
    $cc $opt $flags -Wa,-mdebug -c "$src/plib.c" -o $d/plibm.o || exit 1
    if "$telmar" -r -o $d/cr.o $d/plibm.o > $d/cr.txt 2>&1 &&
       "$telmar" -elf -non_shared -e __start -o $d/coff.exe $d/start.o $d/pmain.o $d/cr.o $d/minirt.o > $d/cr.txt 2>&1; then
      run "$tag COFF input" $d/coff.exe
      defined_syms $d/coff.exe > $d/coff.all
      check_places "$tag COFF input" $d/coff.exe $d/coff.exe.out
      for p in helper helper2 by_pointer hidden_step tunable lib_entry; do
        g=$(awk -v p=$p '$2 == p && $3 == "FUNC" { print $4, $6 }' $d/gnu.all)
        t=$(awk -v p=$p '$2 == p && $3 == "FUNC" { print $4, $6 }' $d/coff.all)
        [ -n "$g" ] && [ "$g" = "$t" ] || bad "$tag COFF input: $p is \"$t\", GNU's \"$g\""
      done
    else
      bad "$tag: telmar's link of its MIPS COFF output"; cat $d/cr.txt
    fi
  done
done
[ $fail = 0 ] && echo "$checks checks agree"
exit $fail
