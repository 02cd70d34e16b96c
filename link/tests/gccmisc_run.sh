#!/bin/bash
# gcc's non-PIC objects (MIPS I, as gccdyn_run.sh builds them) in the links
# that went wrong before, each run under qemu beside GNU's link of the same
# sources, whose output and status are the expected ones:
#  - a shared object's constant table of procedure addresses, and every kind
#    of address word (procedure, data, string; local, global, another
#    module's; with addends; in read-only data and data) in a shared object
#    and in the program that uses it, with and without lazy binding;
#  - weak references that nothing defines (0 in a static link, WEAK in
#    .dynsym, bound at load when a library has the symbol) and weak
#    definitions (WEAK in .dynsym, .symtab and -r output);
#  - -r output that GNU ld and telmar link again;
#  - archives of GNU ar (Debian's ar, libgcc.a), searched by their symbol
#    index;
#  - the information line on a library a shared object's list names;
#  - globals an assembler file defines without a type, in a shared object.
set -u
telmar=$1 src=$2 dynstart=$3 start=$4
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
F=$src
setup() {  # byte order: the tools and the start routines
  if [ $1 = eb ]; then cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu gld=mips-linux-gnu-ld ar=mips-linux-gnu-ar
  else cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu gld=mipsel-linux-gnu-ld ar=mipsel-linux-gnu-ar; fi
  [ -f dynstart_$1.o ] || $cc $flags -c "$dynstart" -o dynstart_$1.o || exit 1
  [ -f start_$1.o ] || $cc $flags -c "$start" -o start_$1.o || exit 1
}
# Runs a program (options for qemu before --, none after) and compares its
# output and status with those kept in $want_out and $want_st.
agree() {
  local tag=$1 exe=$2
  shift 2
  local -a opts=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do opts+=("$1"); shift; done
  $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" "${opts[@]}" ./$exe > $d/got.out 2>&1; local st=$?
  runs=$((runs + 1))
  if ! cmp -s $want_out $d/got.out || [ "$st" != "$want_st" ]; then
    bad "$tag: exits $st (GNU's $want_st)"; diff $want_out $d/got.out | head -8
  fi
}
# GNU's program of the given sources at a level, its output and status
# (-s first: a program that prints nothing).
gnu_reference() {
  local silent=0
  [ "$1" = -s ] && { silent=1; shift; }
  local opt=$1; shift
  $cc $opt "$@" -o $d/gnu.exe || exit 1
  want_out=$d/gnu.out
  $q -L $root ./$d/gnu.exe > $want_out 2>&1; want_st=$?
  [ -s $want_out ] || [ $silent = 1 ] || bad "$d: GNU's program printed nothing"
}
tlink() {  # a telmar link that must succeed quietly but for the libc INFO line
  local out=$1; shift
  if ! "$telmar" -elf "$@" -o $out > $d/link.txt 2>&1; then bad "telmar $out"; cat $d/link.txt; return 1; fi
  grep -v '^.*telmar:$\|INFO: "ld.so.1" specified' $d/link.txt | grep -q . && { bad "telmar $out says"; cat $d/link.txt; }
  return 0
}
dynlink() { local out=$1; shift; tlink $out -I /lib/ld.so.1 -e __start dynstart_$order.o "$@" $root/lib/libc.so.6; }
re() { mips-linux-gnu-readelf -W "$@"; }
# mawk has no strtonum: hexadecimal text to a number.
H='function hx(s,  i, v) { s = tolower(s); sub(/^0x/, "", s); v = 0
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v }'
# Each named section: index, name, address, size, and the last but one
# column (sh_info of a section without flags).
secs() {
  re -S "$1" | sed -n 's/^ *\[ *\([0-9]*\)\] */\1 /p' | awk "$H"'$2 ~ /^\./ { print $1, $2, hx($4), hx($6), $(NF-1) }'
}

# ---- a shared object's procedure table in read-only data ----
for order in eb el; do
  setup $order
  for opt in -O0 -O2; do
    d=sorotab_$order$opt; rm -rf $d; mkdir $d
    for f in lib main; do $cc $opt $flags -c $F/sorotab_$f.c -o $d/$f.o || exit 1; done
    gnu_reference $opt $F/sorotab_main.c $F/sorotab_lib.c
    tlink $d/libsorotab.so -shared $d/lib.o || continue
    dynlink $d/prog $d/main.o $d/libsorotab.so || continue
    agree "$d" $d/prog
    # The two procedure words: plain text addresses that the run-time
    # linker moves (against .text), DT_TEXTREL for its writes.
    ro=$(secs $d/libsorotab.so | awk '$2 == ".rodata" { print $3, $4 }')
    n=$(re -r $d/libsorotab.so | awk -v r="$ro" "$H"'BEGIN { split(r, a, " "); lo = a[1]; hi = lo + a[2] }
      $3 == "R_MIPS_REL32" && $NF == ".text" { o = hx($1); if (o >= lo && o < hi) n++ } END { print n + 0 }')
    [ "$n" = 2 ] || bad "$d: $n .rodata words relocated against .text, want 2"
    re -d $d/libsorotab.so | grep -q '(TEXTREL)' || bad "$d: no DT_TEXTREL"
  done
done

# ---- every kind of address word, in the shared object and the program ----
for order in eb el; do
  setup $order
  for opt in -O0 -O2; do
    d=kinds_$order$opt; rm -rf $d; mkdir $d
    for f in lib main; do $cc $opt $flags -c $F/kinds_$f.c -o $d/$f.o || exit 1; done
    gnu_reference $opt $F/kinds_main.c $F/kinds_lib.c
    tlink $d/libkinds.so -shared $d/lib.o || continue
    dynlink $d/prog $d/main.o $d/libkinds.so || continue
    for env in "" "-E LD_BIND_NOW=1"; do agree "$d $env" $d/prog $env; done
    # The program takes square's address: bound at load, not left to a
    # lazy stub (value 0 in .dynsym).
    re --dyn-syms $d/prog | grep -q ' 00000000 .* FUNC  *GLOBAL .* UND square$' ||
      { bad "$d: square's .dynsym entry"; re --dyn-syms $d/prog | grep square; }
  done
done

# ---- globals without a type in a shared object ----
# An assembler file's labels in data and absolute values are bound by the
# dynamic loader: typed as data in .dynsym, never as section symbols.
for order in eb el; do
  setup $order
  d=notype_$order; rm -rf $d; mkdir $d
  $cc $flags -c $F/notype_lib.S -o $d/lib.o || exit 1
  $cc -O2 $flags -c $F/notype_main.c -o $d/main.o || exit 1
  gnu_reference -O2 $F/notype_main.c $F/notype_lib.S
  tlink $d/libnt.so -shared $d/lib.o || continue
  dynlink $d/prog $d/main.o $d/libnt.so || continue
  agree "$d" $d/prog
  for s in counter limit greeting; do
    re --dyn-syms $d/libnt.so | grep -q " OBJECT  *GLOBAL .* $s\$" ||
      { bad "$d: $s's .dynsym entry"; re --dyn-syms $d/libnt.so | grep $s; }
  done
done

# ---- weak references and definitions ----
for order in eb el; do
  setup $order
  d=weak_$order; rm -rf $d; mkdir $d
  for f in w1 w2; do $cc -O2 $flags -c $F/$f.c -o $d/$f.o || exit 1; done
  for f in ws wm hook wdef strong; do $cc -O1 $flags -c $F/$f.c -o $d/$f.o || exit 1; done
  # Static links: the weak reference is 0, without a word; the output is a
  # program that runs as GNU ld's.
  for f in w1 w2; do
    $gld -e __start -o $d/$f.gnu start_$order.o $d/$f.o || exit 1
    $q ./$d/$f.gnu; want=$?
    rm -f $d/$f.exe
    "$telmar" -elf -non_shared -e __start -o $d/$f.exe start_$order.o $d/$f.o > $d/link.txt 2>&1; st=$?
    [ $st = 0 ] && [ ! -s $d/link.txt ] || { bad "$d static $f: status $st"; cat $d/link.txt; }
    re -h $d/$f.exe | grep -q 'EXEC (Executable file)' || bad "$d static $f: not an executable"
    re -s $d/$f.exe | grep -q ' 00000000  *0 [A-Z]*  *WEAK  *DEFAULT  *UND w' || bad "$d static $f: .symtab"
    $q ./$d/$f.exe; st=$?
    runs=$((runs + 1))
    [ $st = $want ] || bad "$d static $f: exits $st, GNU's $want"
  done
  # An archive that defines them: a weak reference alone loads no member
  # (the reference stays 0), a strong one beside it does, as with GNU ld.
  $cc -O1 $flags -c $F/warch.c -o $d/warch.o || exit 1
  $cc -O1 $flags -c $F/wboth.c -o $d/wboth.o || exit 1
  rm -f $d/libw.a && $ar rcs $d/libw.a $d/warch.o || exit 1
  for set in "w1.o" "w2.o" "w2.o wboth.o"; do
    objs=$(for f in $set; do echo $d/$f; done)
    $gld -e __start -o $d/ar.gnu start_$order.o $objs $d/libw.a || exit 1
    $q ./$d/ar.gnu; want=$?
    "$telmar" -elf -non_shared -e __start -o $d/ar.exe start_$order.o $objs $d/libw.a > $d/link.txt 2>&1; st=$?
    [ $st = 0 ] || { bad "$d static $set with an archive: status $st"; cat $d/link.txt; continue; }
    $q ./$d/ar.exe; st=$?
    runs=$((runs + 1))
    [ $st = $want ] || bad "$d static $set with an archive: exits $st, GNU's $want"
  done
  # A strong reference beside the weak one: the report keeps its heading
  # and names the strong one alone.
  "$telmar" -elf -non_shared -e __start -o $d/both.exe start_$order.o $d/w1.o $d/strong.o > $d/link.txt 2>&1; st=$?
  [ $st = 1 ] || bad "$d strong and weak: status $st"
  [ "$(grep -v 'telmar:$' $d/link.txt)" = "$(printf 'Error: Undefined:\nnothere')" ] ||
    { bad "$d strong and weak: report"; cat $d/link.txt; }
  # The weak reference of a shared object: WEAK in .dynsym; the program
  # loads and runs without the hook, and with it in the program or in
  # another shared object.
  tlink $d/libws.so -shared $d/ws.o || continue
  re --dyn-syms $d/libws.so | grep -q ' WEAK  *DEFAULT  *UND opt_hook$' ||
    { bad "$d: opt_hook in .dynsym"; re --dyn-syms $d/libws.so | grep opt_hook; }
  gnu_reference -O1 $F/wm.c $F/ws.c
  dynlink $d/wm.exe $d/wm.o $d/libws.so && agree "$d wm" $d/wm.exe
  tlink $d/libhook.so -shared $d/hook.o
  gnu_reference -O1 $F/wm.c $F/ws.c $F/hook.c
  dynlink $d/wmh.exe $d/wm.o $d/libws.so $d/libhook.so && agree "$d wm, libhook.so" $d/wmh.exe
  dynlink $d/wmp.exe $d/wm.o $d/hook.o $d/libws.so && agree "$d wm, hook.o" $d/wmp.exe
  # A weak procedure that nothing defines in a dynamic program.
  gnu_reference -s -O2 $F/w2.c
  dynlink $d/w2dyn.exe $d/w2.o && agree "$d w2 dynamic" $d/w2dyn.exe
  # Weak definitions: WEAK in .dynsym, .symtab and -r output.
  tlink $d/libwdef.so -shared $d/wdef.o
  for sym in wval wfunc; do
    re --dyn-syms $d/libwdef.so | grep -q " WEAK  *DEFAULT .* $sym\$" || bad "$d: $sym in .dynsym"
    re -s $d/libwdef.so | sed -n '/.symtab/,$p' | grep -q " WEAK  *DEFAULT .* $sym\$" || bad "$d: $sym in .symtab"
  done
  tlink $d/wr.o -r $d/wdef.o $d/w1.o
  for sym in wval wfunc wdata; do
    re -s $d/wr.o | grep -q " WEAK  *DEFAULT .* $sym\$" || bad "$d: $sym in -r output"
  done
done

# ---- -r output ----
# Every check on the ELF view: a relocatable object whose sections have no
# address, whose symbol values and relocation offsets lie inside their
# sections, whose locals come first (sh_info the first global).
relocatable_shape() {
  local o=$1 tag=$2
  re -h $o | grep -q 'REL (Relocatable file)' || bad "$tag: not a relocatable file"
  secs $o > $d/secs.txt
  awk '$3 != 0 { print "an address:", $0 }' $d/secs.txt > $d/addr.txt
  [ -s $d/addr.txt ] && { bad "$tag: sections with addresses"; cat $d/addr.txt; }
  re -s $o | awk -v info="$(awk '$2 == ".symtab" { print $5 }' $d/secs.txt)" "$H"'
    FNR == NR { size[$1] = $4; next }
    $1 ~ /^[0-9]+:$/ { i = $1 + 0
      if ($5 == "LOCAL" && seen) print "local after a global:", $0
      if ($5 != "LOCAL" && !seen) { seen = 1; if (i != info) print "sh_info", info, "first global", i }
      if ($7 ~ /^[0-9]+$/ && hx($2) > size[$7]) print "value outside its section:", $0 }' $d/secs.txt - > $d/syms.txt
  [ -s $d/syms.txt ] && { bad "$tag: .symtab"; cat $d/syms.txt; }
  grep -q '^.* \.symtab ' $d/secs.txt || bad "$tag: no .symtab"
  re -r $o | awk "$H"'/^Relocation section/ { s = $3; gsub(/'"'"'/, "", s); sub(/^\.rel/, "", s); next }
    $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print s, hx($1) }' > $d/rels.txt
  [ -s $d/rels.txt ] || bad "$tag: no relocation entries"
  awk 'FNR == NR { size[$2] = $4; next } $2 + 4 > size[$1] { print "offset outside", $0 }' $d/secs.txt $d/rels.txt > $d/relbad.txt
  [ -s $d/relbad.txt ] && { bad "$tag: relocation offsets"; head -5 $d/relbad.txt; }
}
# Links an object made by -r with GNU ld and with telmar, and runs both.
relink_and_run() {
  local o=$1 tag=$2
  $gld -e __start -o $d/gld.exe start_$order.o $o > $d/gld.txt 2>&1 || { bad "$tag: GNU ld refuses it"; cat $d/gld.txt; return; }
  $q ./$d/gld.exe; local a=$?
  tlink $d/tl.exe -non_shared -e __start start_$order.o $o || return
  $q ./$d/tl.exe; local b=$?
  runs=$((runs + 2))
  [ $a = $want ] && [ $b = $want ] || bad "$tag: GNU ld's link exits $a, telmar's $b, want $want"
}
for order in eb el; do
  setup $order
  d=reloc_$order; rm -rf $d; mkdir $d
  opts="-O1"; [ $order = eb ] && opts="-O0 -O1 -O2"
  for opt in $opts; do
    for f in ra rb r1 r2; do $cc $opt $flags -c $F/$f.c -o $d/$f.o || exit 1; done
    for pair in "ra rb" "r1 r2"; do
      set -- $pair
      $gld -e __start -o $d/want.exe start_$order.o $d/$1.o $d/$2.o || exit 1
      $q ./$d/want.exe; want=$?
      tag="$order $opt -r $1 $2"
      tlink $d/$1$2.o -r $d/$1.o $d/$2.o || continue
      relocatable_shape $d/$1$2.o "$tag"
      relink_and_run $d/$1$2.o "$tag"
      # And its own output once more.
      tlink $d/$1$2r.o -r $d/$1$2.o && relink_and_run $d/$1$2r.o "$tag, -r twice"
    done
  done
done

# ---- archives of GNU ar ----
for order in eb el; do
  setup $order
  d=ar_$order; rm -rf $d; mkdir $d
  $cc -O2 $flags -c $F/arlib.c -o $d/a_rather_long_member_name.o || exit 1
  $cc -O2 $flags -c $F/armain.c -o $d/main.o || exit 1
  (cd $d && $ar rcs libtw.a a_rather_long_member_name.o) || exit 1
  head -c 68 $d/libtw.a | tail -c 60 | grep -q '^/  ' || bad "$d: libtw.a has no symbol index"
  gnu_reference -O2 $F/armain.c $F/arlib.c
  dynlink $d/prog $d/main.o $d/libtw.a && agree "$d libtw.a" $d/prog
  dynlink $d/progl $d/main.o -L$d -ltw && agree "$d -ltw" $d/progl
  # libgcc.a's 64-bit division in a static program.
  libgcc=$($cc -print-libgcc-file-name)
  $cc -O1 $flags -c $F/lls.c -o $d/lls.o || exit 1
  $gld -e __start -o $d/lls.gnu start_$order.o $d/lls.o "$libgcc" 2> /dev/null || exit 1
  $q ./$d/lls.gnu; want=$?
  tlink $d/lls.exe -non_shared -e __start start_$order.o $d/lls.o "$libgcc" || continue
  $q ./$d/lls.exe; st=$?
  runs=$((runs + 1))
  [ $st = $want ] || bad "$d libgcc.a: exits $st, GNU ld's $want"
done

# ---- the information line on a library that a shared object's list names ----
d=sorotab_eb-O2
order=eb; setup eb
"$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/prog dynstart_eb.o $d/main.o $d/libsorotab.so $root/lib/libc.so.6 \
  > $d/link.txt 2>&1
grep -qxF "$root/lib/libc.so.6: INFO: \"ld.so.1\" specified in the \"$root/lib/libc.so.6\"'s liblist was not specified in the link-line -- NON-QUICKSTART " $d/link.txt ||
  { bad "the NON-QUICKSTART line"; cat $d/link.txt; }

[ $fail = 0 ] && echo "$runs runs agree"
exit $fail
