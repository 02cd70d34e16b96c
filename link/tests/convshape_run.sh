#!/bin/bash
# Shapes of gcc's code (and of hand-written code like it) that the
# conversion of a non-PIC object for a dynamic link must take, linked by
# telmar as a dynamic program and with part of it in a shared object of
# telmar's, run under qemu beside GNU ld's link of the same sources (whose
# output and status are the expected ones):
#  - low halves sharing one lui (an R_MIPS_LO16 with no R_MIPS_HI16 before
#    it, of code and of data addresses; lo16*.c, ooo.S);
#  - relocation entries out of address order, a high half's entry moved
#    into the procedure after its own (strs.c, ooo.S);
#  - procedures that .symtab bounds: a static one after a procedure that
#    ends in a noreturn call and reached by a tail jump or by its address
#    alone (noret.c, sighandler.c), one after a switch's jump table whose
#    address is in data (swtab.c);
#  - sp read as a value in a procedure whose frame is fixed (spval.c,
#    spasm.S: stored, subtracted, compared, in a delay slot);
#  - a loop's bound formed from the read-only data's section past its end,
#    where the text begins (rdend.c);
#  - a jump that the converted procedure puts out of a branch's reach,
#    whose delay slot's high half the code at its target reads, with every
#    other register but one needed there (farjmp.S);
# and the refusals (status 1, no output, the message naming the object,
# the procedure and the reason) of frames the conversion cannot follow:
# a way that frees a frame it never made, sp aligned, sp loaded, ways that
# meet with frames of different sizes (refuse.S); a far jump with no
# register left for its target (farjmp.S with ALL).
set -u
telmar=$1 src=$2 start=$3
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"

# Byte order: the compiler, qemu and the C library.
order() {
  if [ $1 = eb ]; then cc=mips-linux-gnu-gcc q=qemu-mips root=/usr/mips-linux-gnu
  else cc=mipsel-linux-gnu-gcc q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  [ -e dynstart_$1.o ] || $cc $flags -c "$start" -o dynstart_$1.o || exit 1
}

# compare tag dir exe: runs telmar's program (its standard output and
# error together) beside GNU's, kept in dir/gnu.out and dir/gnu.st.
compare() {
  local tag=$1 d=$2 exe=$3
  $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" ./$d/$exe > $d/$exe.out 2>&1
  local ts=$? gs
  gs=$(cat $d/gnu.st)
  runs=$((runs + 1))
  if ! cmp -s $d/gnu.out $d/$exe.out || [ "$gs" != $ts ]; then
    bad "$tag: telmar's program exits $ts (GNU's $gs)"; diff $d/gnu.out $d/$exe.out | head -10
  fi
}

# case name order opt "lib sources" "main sources" [gnu link options]: the
# lib sources in a shared object of telmar's under the main ones, and all
# of them in one program, each beside GNU's program of all the sources.
case_run() {
  local name=$1 ord=$2 opt=$3 libs=$4 mains=$5 gnuopt=${6:-}
  order $ord
  local d=${name}_$ord$opt tag="$name $ord $opt" f b
  rm -rf $d && mkdir $d || exit 1
  local lobjs= mobjs= all=
  for f in $libs $mains; do
    b=${f%.*}
    $cc $opt $flags -c "$src/$f" -o $d/$b.o || { bad "$tag: cc $f"; return; }
    all="$all $src/$f"
  done
  for f in $libs; do lobjs="$lobjs $d/${f%.*}.o"; done
  for f in $mains; do mobjs="$mobjs $d/${f%.*}.o"; done
  $cc $opt $gnuopt $all -o $d/gnu.exe || { bad "$tag: GNU's link"; return; }
  $q -L $root ./$d/gnu.exe > $d/gnu.out 2>&1
  echo $? > $d/gnu.st
  [ -s $d/gnu.out ] || bad "$tag: GNU's program printed nothing"
  if "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/whole.exe dynstart_$ord.o $mobjs $lobjs \
      $root/lib/libc.so.6 > $d/whole.txt 2>&1; then
    compare "$tag whole" $d whole.exe
  else
    bad "$tag: telmar's program"; cat $d/whole.txt
  fi
  [ -n "$libs" ] || return
  if ! "$telmar" -elf -shared -o $d/libshape.so $lobjs > $d/lib.txt 2>&1; then
    bad "$tag: telmar's shared object"; cat $d/lib.txt; return
  fi
  if "$telmar" -elf -I /lib/ld.so.1 -e __start -o $d/split.exe dynstart_$ord.o $mobjs $d/libshape.so \
      $root/lib/libc.so.6 > $d/split.txt 2>&1; then
    compare "$tag split" $d split.exe
  else
    bad "$tag: telmar's program over the shared object"; cat $d/split.txt
  fi
}

# Low halves sharing one lui: a code address (h1's, twice in main; the
# low half alone is in a call's delay slot) and data addresses.
for opt in -O1 -O2 -Os; do case_run lo16 eb $opt lo16use.c lo16.c; done
case_run lo16 el -O2 lo16use.c lo16.c
# The same flow by hand: a lui in a branch's delay slot, two ways with
# luis of one value, a loop.
case_run lo16flow eb -O2 lo16flow.S lo16flowmain.c -no-pie
case_run lo16flow el -O2 lo16flow.S lo16flowmain.c -no-pie

# Procedures of a size whose conversion once cost the square of it (many
# low halves sharing one lui; many jumps through one switch table, every
# target calling out and jumping through the table again), generated at a
# moderate size; bench/telmar/conv_scale.sh times the largest.
gen=$PWD/gen && mkdir -p "$gen" || exit 1
bash "$(dirname "$0")/../../bench/telmar/conv_gen.sh" 3000 512 > "$gen/scale.S" || exit 1
cat > "$gen/scalemain.c" <<'EOC'
#include <stdio.h>
int sum_table(void);
int walk_jumps(int);
int add_step(int a, int k) { return a + k; }
void touch(void) {}
int main(void) {
  printf("%d %d\n", sum_table(), walk_jumps(2 * 512 - 1));
  return 0;
}
EOC
src=$gen case_run scale eb -O2 scale.S scalemain.c "-no-pie -Wa,--no-warn"
src=$gen case_run scale el -O2 scale.S scalemain.c "-no-pie -Wa,--no-warn"
# 1111 x 3000 / 4 and 512 x 511.
for t in scale_eb-O2 scale_el-O2; do
  [ "$(cat $t/gnu.out)" = "833250 261632" ] || bad "$t: GNU's program prints $(head -1 $t/gnu.out)"
done

# Relocations out of order: gcc's strings, and a high half whose low half
# lies in the next procedure.
case_run strs eb -O2 "" strs.c
case_run ooo eb -O2 ooo.S ooomain.c -no-pie
case_run ooo el -O2 ooo.S ooomain.c -no-pie
# Procedures after a noreturn call; a signal handler reached by its
# address alone; a procedure after a switch's jump table, in a table.
case_run noret eb -O2 noret.c noretmain.c
case_run noret el -O2 noret.c noretmain.c
case_run sighandler eb -O0 sighandler.c sigmain.c
case_run sighandler eb -O2 sighandler.c sigmain.c
case_run swtab eb -O0 swtab.c swtabmain.c
case_run swtab el -O2 swtab.c swtabmain.c
# sp as a value.
for opt in -O1 -O2 -Os; do case_run spval eb $opt spval.c spmain.c; done
case_run spval el -O2 spval.c spmain.c
case_run spasm eb -O2 spasm.S spasmmain.c
case_run spasm el -O2 spasm.S spasmmain.c
# A high half of the read-only data past the section's end.
case_run rdend eb -O1 rdend.c rdendmain.c
case_run rdend el -O2 rdend.c rdendmain.c
# A far jump whose delay slot sets what its target reads (GNU's link
# static: GNU as turns the j of PIC code into a branch, which does not
# reach).
case_run farjmp eb -O2 farjmp.S farjmpmain.c "-static -mno-abicalls -fno-pic"
case_run farjmp el -O2 farjmp.S farjmpmain.c "-static -mno-abicalls -fno-pic"

# Refusals, in a program and in a shared object: status 1, no output, one
# message line naming the object, the procedure and the reason.  Each
# input runs under GNU ld's link, which shows it is sound code.
order eb
refusal() {
  local n=$1 want=$2 kind
  local o=refuse$n.o
  $cc $flags -DCASE=$n -c "$src/refuse.S" -o $o || exit 1
  $cc -DCASE=$n -no-pie "$src/refusemain.c" "$src/refuse.S" -o refuse$n.gnu || exit 1
  [ "$($q -L $root ./refuse$n.gnu)" = 7 ] || bad "refusal $n: GNU's program does not print 7"
  for kind in exe so; do
    rm -f refuse$n.$kind
    if [ $kind = exe ]; then
      $cc $flags -c "$src/refusemain.c" -o refusemain.o || exit 1
      "$telmar" -elf -I /lib/ld.so.1 -e __start -o refuse$n.$kind dynstart_eb.o refusemain.o $o \
        $root/lib/libc.so.6 > refuse.txt 2>&1
    else
      "$telmar" -elf -shared -o refuse$n.$kind $o > refuse.txt 2>&1
    fi
    local st=$?
    [ $st = 1 ] || bad "refusal $n $kind: status $st"
    [ -e refuse$n.$kind ] && bad "refusal $n $kind: output left"
    grep -qxF "$want" refuse.txt || { bad "refusal $n $kind: message"; cat refuse.txt; }
    grep -q 'assertion' refuse.txt && bad "refusal $n $kind: an assertion"
  done
}
refusal 1 "cannot picify routine which increments sp and doesn't decrment it in object refuse1.o, procedure shape"
refusal 2 "ABI incompatible stack frame instruction sequence in object refuse2.o, procedure shape, instruction 0x3a1e824: a write to sp changes the frame's size"
refusal 3 "ABI incompatible stack frame instruction sequence in object refuse3.o, procedure shape, instruction 0x8fbd0010: a write to sp changes the frame's size"
refusal 4 "cannot picify routine which increments sp and doesn't decrment it in object refuse4.o, procedure shape"
# A far jump with every register needed at its target, the one its slot
# names included (farjmp.S with ALL): no register for the jump's target.
$cc $flags -DALL -c "$src/farjmp.S" -o farjmpall.o || exit 1
$cc $flags -c "$src/farjmpmain.c" -o farjmpmain.o || exit 1
for kind in exe so; do
  rm -f farjmpall.$kind
  if [ $kind = exe ]; then
    "$telmar" -elf -I /lib/ld.so.1 -e __start -o farjmpall.$kind dynstart_eb.o farjmpmain.o farjmpall.o \
      $root/lib/libc.so.6 > refuse.txt 2>&1
  else
    "$telmar" -elf -shared -o farjmpall.$kind farjmpall.o > refuse.txt 2>&1
  fi
  st=$?
  [ $st = 1 ] || bad "far jump without a register, $kind: status $st"
  [ -e farjmpall.$kind ] && bad "far jump without a register, $kind: output left"
  grep -q "in object farjmpall.o, procedure fj_sum: no free register for a jump through the GOT$" refuse.txt ||
    { bad "far jump without a register, $kind: message"; cat refuse.txt; }
done

[ $fail = 0 ] && echo "$runs runs agree, 5 refusals"
exit $fail
