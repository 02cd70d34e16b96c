#!/bin/bash
# Branches of converted code, linked by telmar as dynamic programs and as
# shared objects under a program, run under qemu beside GNU ld's static link
# of the same sources (whose output is the expected one), in both byte
# orders, the conversions given to convcheck, which must find nothing:
#   far     branches that reach in the object and not once the conversion
#           has grown the code between (farbr.S): conditional and
#           unconditional branches and calls, conditional calls either way;
#           in a program (a j), in a shared object from a procedure that sets
#           gp up and from one that does not (with a second free register and
#           with at alone), rescheduled and with -noreorg (convcheck, whose
#           cost grows faster than the calls of a block, takes the
#           rescheduled big-endian shared object alone);
#   shapes  gcc -O0's branches to nop words (brnop.c), a loop and a branch
#           target that start with two nops (loopnops.S), gcc -O1's
#           unaligned word read whose lwl loads through its own target
#           (partial.c); in a program and from a shared object.
# And convcheck finds the far jump of a shared object patched one word off.
set -u
telmar=$1 convcheck=$2 elfpatch=$3 src=$4 start=$5
. "$(dirname "$0")/runlib.sh"

for order in eb el; do
  use_order $order
  d=branch_$order
  rm -rf $d && mkdir $d || exit 1
  $cc $flags -c "$start" -o $d/dynstart.o || exit 1
  $cc $flags -c "$src/farbr.S" -o $d/farbr.o &&
    $cc -O2 $flags -c "$src/tick.c" -o $d/tick.o &&
    $cc -O2 $flags -c "$src/farmain.c" -o $d/farmain.o &&
    $cc -O0 $flags -c "$src/brnop.c" -o $d/brnop.o &&
    $cc -O1 $flags -c "$src/partial.c" -o $d/partial.o &&
    $cc $flags -c "$src/loopnops.S" -o $d/loopnops.o &&
    $cc -O2 $flags -c "$src/shapemain.c" -o $d/shapemain.o || { bad "$order: cc"; continue; }
  shapes="$d/brnop.o $d/partial.o $d/loopnops.o"
  for p in far shapes; do
    if [ $p = far ]; then objs="$d/farmain.o $d/farbr.o $d/tick.o"; else objs="$d/shapemain.o $shapes"; fi
    $cc -static -o $d/$p.gnu $objs 2> /dev/null || { bad "$order: GNU's $p"; continue 2; }
    $q ./$d/$p.gnu > $d/$p.gnu.out 2>&1 && [ -s $d/$p.gnu.out ] || bad "$order: GNU's $p program"
  done
  dyn="-elf -I /lib/ld.so.1 -e __start"
  libc=$root/lib/libc.so.6

  # ---- far branches ----
  "$telmar" -elf -shared -o $d/libtick.so $d/tick.o > $d/tick.txt 2>&1 || { bad "$order: libtick.so"; cat $d/tick.txt; }
  for mode in "" -noreorg; do
    tag="$order far${mode:- rescheduled}"
    link "$tag program" - $mode $dyn -o $d/far$mode.exe $d/dynstart.o $d/farmain.o $d/farbr.o \
      $d/libtick.so $libc && run "$tag program" $d far$mode.exe $d/far.gnu.out
    dump=-
    [ $order$mode = eb ] && dump=$d/libfar.dump
    link "$tag shared object" $dump $mode -elf -shared -o $d/libfar.so $d/farbr.o &&
      "$telmar" $dyn -o $d/farover$mode.exe $d/dynstart.o $d/farmain.o $d/libfar.so $d/libtick.so $libc \
        > $d/over.txt 2>&1 && run "$tag under a program" $d farover$mode.exe $d/far.gnu.out
  done
  # The forms the branches took: a j in the program; in the shared object
  # gp plus a constant, a bal's place plus one with ra kept in t0, and one
  # with ra kept below sp.
  dis=$(mips-linux-gnu-objdump -d --no-show-raw-insn $d/far.exe)
  [ "$(grep -c '<far_gp>:\|	j	.*<far_gp+' <<< "$dis")" -ge 3 ] || bad "$order: no j for far_gp's branches"
  dis=$(mips-linux-gnu-objdump -d --no-show-raw-insn $d/libfar.so)  # (-noreorg's)
  grep -q 'addu	at,at,gp' <<< "$dis" || bad "$order: no jump through gp"
  grep -q 'move	t0,ra' <<< "$dis" || bad "$order: no jump with ra kept in t0"
  grep -q 'sw	ra,0(sp)' <<< "$dis" || bad "$order: no jump with ra kept below sp"

  # ---- branches to nops, the partial word's load ----
  link "$order shapes program" $d/shapes.dump $dyn -o $d/shapes.exe $d/dynstart.o $d/shapemain.o $shapes $libc &&
    run "$order shapes program" $d shapes.exe $d/shapes.gnu.out
  link "$order shapes shared object" $d/libshapes.dump -elf -shared -o $d/libshapes.so $shapes &&
    "$telmar" $dyn -o $d/shapesover.exe $d/dynstart.o $d/shapemain.o $d/libshapes.so $libc > $d/over.txt 2>&1 &&
    run "$order shapes under a program" $d shapesover.exe $d/shapes.gnu.out
done

# convcheck finds a far jump that lands a word off: the first jump through
# gp (far_link's call) with its low half 4 larger.
d=branch_eb
if [ -f $d/farbr.o ] && TELMAR_CONV_DUMP=$d/patched.dump "$telmar" -noreorg -elf -shared -o $d/patched.so $d/farbr.o; then
  set -- $(mips-linux-gnu-objdump -d $d/patched.so |
           awk '$3 == "addu" && $4 == "at,at,gp" { print prev; exit } { sub(":", "", $1); prev = $1 " 0x" $2 }')
  if [ $# != 2 ] || ! "$elfpatch" $d/patched.so set-word 0x$1 $(printf '0x%08x' $(($2 + 4))) > /dev/null; then
    bad "checker: no far jump to patch"
  else
    "$convcheck" $d/patched.dump $d/patched.so > $d/patched.chk 2>&1; st=$?
    [ $st = 1 ] && grep -q 'farbr.o: .*the call goes to' $d/patched.chk ||
      { bad "checker: convcheck exits $st on a far jump a word off"; cat $d/patched.chk; }
  fi
else
  bad "checker: no shared object to patch"
fi

[ $fail = 0 ] && echo "$runs runs as GNU's, conversions checked"
exit $fail
