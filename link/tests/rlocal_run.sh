#!/bin/bash
# Relocatable outputs keep the symbols that are not global.  Two gcc files
# with static procedures, arrays and tables of the same names, and an
# assembler file whose two procedures that are not global only the symbol
# table tells apart (the first jumps to the second with its frame released
# in the jump's delay slot), go through telmar -elf -r, in both byte orders:
#   - each input's file symbol and its symbols that are not global are in
#     the output's .symtab with the name, type, size and kind of section
#     GNU ld -r gives them, in the same order, and each lies where its
#     object's sections went (the move of a global of the same object and
#     section, from nm of the input and of the output);
#   - GNU ld links telmar's output into a program, and so does telmar, that
#     print what GNU ld's link of the inputs prints;
#   - telmar makes a shared object of the output (its conversion needs every
#     procedure's bounds), and of its MIPS COFF -r output, whose symbolic
#     tables keep the static procedures: programs over them print the same
#     under the C library.
set -u
telmar=$1 pellow=$2 src=$3 rtsrc=$4 startsrc=$5 dynstart=$6
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }

# The symbols of a file in .symtab's order, each "bind file name type size
# section value": bind L or G, file the name of the file symbol before it
# (- for a global), section by name (ABS for an absolute symbol).
syms_of() {
  { mips-linux-gnu-readelf -SW "$1"; mips-linux-gnu-readelf -sW "$1"; } | awk '
    /^ *\[ *[0-9]+\] / { i = $0; sub(/^ *\[ */, "", i); sub(/\].*/, "", i)
                         s = $0; sub(/^[^]]*\] */, "", s); split(s, f, " "); sec[i + 0] = f[1]; next }
    BEGIN { file = "-" }
    $1 ~ /^[0-9]+:$/ && NF >= 8 && $4 != "SECTION" && $7 != "UND" {
      where = $7 == "ABS" ? "ABS" : sec[$7 + 0]
      if ($5 == "LOCAL") { if ($4 == "FILE") file = $8; print "L", file, $8, $4, $3, where, $2 }
      else print "G", "-", $8, $4, $3, where, $2 }'
}
# A section by its kind: .rodata.cst4 as .rodata, .text.startup as .text.
kind() { awk '{ if (match($6, /^\.[^.]+\./)) $6 = substr($6, 1, RLENGTH - 1); print }'; }

for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc gld=mips-linux-gnu-ld q=qemu-mips root=/usr/mips-linux-gnu
  else cc=mipsel-linux-gnu-gcc gld=mipsel-linux-gnu-ld q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic -G0"
  d=$order
  rm -rf $d && mkdir $d || exit 1
  for f in twin1 twin2; do $cc -O2 $flags -c "$src/$f.c" -o $d/$f.o || exit 1; done
  $cc $flags -c "$src/tails.s" -o $d/tails.o || exit 1
  $cc -O1 $flags -ffreestanding -c "$src/rmain.c" -o $d/main.o || exit 1
  $cc -O1 $flags -ffreestanding -c "$rtsrc" -o $d/minirt.o || exit 1
  $cc $flags -c "$startsrc" -o $d/start.o || exit 1
  $cc $flags -c "$dynstart" -o $d/dynstart.o || exit 1
  parts="$d/twin1.o $d/twin2.o $d/tails.o"

  # The reference: GNU ld's program of the inputs.
  $gld -e __start -o $d/gnu.exe $d/start.o $d/main.o $parts $d/minirt.o || exit 1
  $q ./$d/gnu.exe > $d/gnu.out; gs=$?
  [ -s $d/gnu.out ] || bad "$order: GNU's program printed nothing"
  run() {  # tag, program [qemu options...]: prints and exits as GNU's
    local tag=$1 exe=$2
    shift 2
    $q "$@" ./$exe > $d/run.out; local st=$?
    runs=$((runs + 1))
    cmp -s $d/gnu.out $d/run.out && [ $st = $gs ] || { bad "$order $tag: exits $st (GNU's $gs)"; diff $d/gnu.out $d/run.out | head -5; }
  }

  # ---- the symbols ----
  $gld -r -o $d/gnu_r.o $parts || exit 1
  rm -f $d/r.o
  "$telmar" -elf -r -o $d/r.o $parts > $d/r.txt 2>&1 || { bad "$order: telmar -elf -r"; cat $d/r.txt; continue; }
  [ -s $d/r.txt ] && { bad "$order: telmar -elf -r says"; cat $d/r.txt; }
  syms_of $d/gnu_r.o | kind > $d/gnu.syms
  syms_of $d/r.o | kind > $d/r.syms
  # Both twins' step, seed, tally and weights, the tail procedures, a file
  # symbol for each input (GNU ld names the assembler file by its object).
  awk '$1 == "L" { print $2, $3, $4, $5, $6 }' $d/gnu.syms > $d/gnu.locals
  awk '$1 == "L" { print $2, $3, $4, $5, $6 }' $d/r.syms > $d/r.locals
  [ "$(awk '$3 == "FUNC"' $d/gnu.locals | wc -l)" = 4 ] && [ "$(awk '$3 == "OBJECT"' $d/gnu.locals | wc -l)" = 6 ] &&
    [ "$(awk '$3 == "FILE" { printf "%s ", $2 }' $d/gnu.locals)" = "twin1.c twin2.c tails.o " ] ||
    { bad "$order: GNU ld -r's symbols are not the fixture's"; cat $d/gnu.locals; }
  cmp -s $d/gnu.locals $d/r.locals || { bad "$order: the symbols that are not global"; diff $d/gnu.locals $d/r.locals; }
  # Where each lies: its input value moved as the globals of its input
  # section moved.
  for x in twin1 twin2 tails; do
    syms_of $d/$x.o > $d/$x.syms
    awk -v file=$([ $x = tails ] && echo tails.o || echo $x.c) '
      function v(h,  i, x) { h = tolower(h); x = 0
        for (i = 1; i <= length(h); i++) x = x * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
        return x }
      FILENAME ~ /\/r\.syms$/ { if ($1 == "G") out[$3] = v($7); else if ($2 == file) outl[$3] = v($7); next }
      $1 == "G" { gsec[$3] = $6; gin[$3] = v($7); next }
      $4 != "FILE" && $6 != "ABS" { lsec[$3] = $6; lin[$3] = v($7) }
      END {
        for (g in gsec) if (g in out) move[gsec[g]] = out[g] - gin[g]
        for (n in lsec) {
          if (!(lsec[n] in move)) { print "no global of " lsec[n] " to compare " n " with"; continue }
          if (!(n in outl)) { print n " missing"; continue }
          if (outl[n] - lin[n] != move[lsec[n]]) printf "%s at 0x%x, not 0x%x\n", n, outl[n], lin[n] + move[lsec[n]]
          else ++ok
        }
        if (!ok) print "nothing compared"
      }' $d/$x.syms $d/r.syms > $d/$x.where
    [ -s $d/$x.where ] && { bad "$order $x: places"; cat $d/$x.where; }
  done

  # ---- links of the output ----
  rm -f $d/gnu_of_r.exe $d/r.exe
  $gld -e __start -o $d/gnu_of_r.exe $d/start.o $d/main.o $d/r.o $d/minirt.o > $d/l.txt 2>&1 ||
    { bad "$order: GNU ld refuses telmar's output"; cat $d/l.txt; }
  [ -e $d/gnu_of_r.exe ] && run "GNU ld's link of telmar's output" $d/gnu_of_r.exe
  "$telmar" -elf -non_shared -e __start -o $d/r.exe $d/start.o $d/main.o $d/r.o $d/minirt.o > $d/l.txt 2>&1 ||
    { bad "$order: telmar's static link of its output"; cat $d/l.txt; }
  [ -e $d/r.exe ] && run "telmar's static link of its output" $d/r.exe
  # Shared objects: of the inputs, of the ELF output and of the COFF output.
  rm -f $d/cr.o
  "$telmar" -r -o $d/cr.o $parts > $d/cr.txt 2>&1 || { bad "$order: telmar -r"; cat $d/cr.txt; }
  # (pellow runs a long name into its value.)
  "$pellow" -t $d/cr.o | awk 'NF >= 4 && $(NF - 1) == "0x0e" { n = $2; sub(/0x[0-9a-f]+$/, "", n); print n }' | sort |
    tr '\n' ' ' > $d/cr.procs
  [ "$(cat $d/cr.procs)" = "step step tail_first tail_second " ] || bad "$order: COFF -r's static procedures: $(cat $d/cr.procs)"
  for kind in inputs elf coff; do
    case $kind in inputs) objs=$parts ;; elf) objs=$d/r.o ;; coff) objs=$d/cr.o ;; esac
    rm -rf $d/$kind && mkdir $d/$kind || exit 1
    if ! "$telmar" -elf -shared -o $d/$kind/libparts.so $objs > $d/$kind/so.txt 2>&1; then
      bad "$order $kind: telmar -shared"; cat $d/$kind/so.txt; continue
    fi
    if ! "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/$kind/dyn.exe $d/dynstart.o $d/main.o \
        $d/$kind/libparts.so $root/lib/libc.so.6 > $d/$kind/dyn.txt 2>&1; then
      bad "$order $kind: telmar's dynamic program"; cat $d/$kind/dyn.txt; continue
    fi
    run "program over the shared object of the $kind" $d/$kind/dyn.exe -L $root -E LD_LIBRARY_PATH=$PWD/$d/$kind
  done
done
[ $fail = 0 ] && echo "$runs runs agree"
exit $fail
