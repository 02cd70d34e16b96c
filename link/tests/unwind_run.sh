#!/bin/bash
# Unwind tables kept by telmar, in both byte orders, each program run under
# qemu beside GNU ld's link of the same objects:
#  - dynamic programs of converted code walked by the C library's unwinder
#    (_Unwind_Backtrace, backtrace()) at -O0, -O2, -Os and with frame
#    pointers, through frames of more than 32 and 64 KB, a shrink-wrapped
#    one and a call through a pointer; the same code as a shared object;
#  - cleanups of -fexceptions C code run by _Unwind_ForcedUnwind and by
#    thread cancellation (their landing pads reload gp); landing pads in
#    assembler laid out where the code before them runs without the frame;
#    exceptions caught by type through an LSDA's type table;
#  - a static program walked by a small unwinder of its own through
#    PT_GNU_EH_FRAME;
#  - the output's .eh_frame read by readelf and objdump: every frame
#    description starts at its procedure and they tile the converted code;
#  - -r output: .eh_frame with its relocations, linked again by telmar and
#    by GNU ld;
#  - a damaged .eh_frame refused, naming object and section; a COFF output
#    says which tables it leaves out;
#  - fdecheck over every output: each FDE covers its whole procedure, the
#    search table is sorted and complete.
set -u
telmar=$1 fx=$2 dynstart=$3 rtsrc=$4 fdecheck=$5
. "$(dirname "$0")/runlib.sh"

# After each link of telmar's: fdecheck over the output.
tlink_check() { "$fdecheck" "$1" > fde.txt 2>&1 || { bad "telmar $1: fdecheck"; cat fde.txt; }; }

# Runs telmar's program and GNU's; their outputs must agree and show no wrong frame.
same() {  # tag, telmar's program, GNU's program, [environment for telmar's]
  local tag=$1 t=$2 g=$3 env=${4:-}
  $q -L $root ./$g > gnu.out 2>&1
  timeout 20 $q -L $root $env ./$t > telmar.out 2>&1
  runs=$((runs + 1))
  grep -q 'WRONG\|no frame' gnu.out && { bad "$tag: GNU's program"; cat gnu.out; }
  [ -s gnu.out ] || bad "$tag: GNU's program printed nothing"
  cmp -s gnu.out telmar.out || { bad "$tag: telmar's program differs from GNU's"; diff gnu.out telmar.out | head -12; }
}

# The frame descriptions of a program: each starts at a procedure of
# .symtab or where the one before ends; none overlaps the next or leaves a
# gap to it (gcc's procedures lie back to back, converted or not); readelf
# and objdump read them without complaint.
frames_tile() {  # tag, program
  local tag=$1 p=$2
  mips-linux-gnu-readelf --debug-dump=frames $p > frames.txt 2>&1
  mips-linux-gnu-objdump --dwarf=frames $p > frames2.txt 2>&1
  grep -qi 'warning\|error\|bad\|corrupt' frames.txt frames2.txt && { bad "$tag: readelf or objdump complain"; grep -i 'warning\|error\|bad\|corrupt' frames.txt frames2.txt | head -5; }
  mips-linux-gnu-readelf -sW $p | awk '$4 == "FUNC" && $7 != "UND" { print $2 }' | sort -u > funcs.txt
  grep -o 'FDE cie=[0-9a-f]* pc=[0-9a-f]*\.\.[0-9a-f]*' frames.txt | sed 's/.*pc=//; s/\.\./ /' | sort > fdes.txt
  [ -s fdes.txt ] || { bad "$tag: no frame descriptions"; return; }
  awk -v tag="$tag" 'NR == FNR { f[$1] = 1; next }
       { if (n && $1 != prev) { printf "FAIL %s: frame descriptions %s..%s and %s..%s do not meet\n", tag, ps, prev, $1, $2; bad = 1 }
         if (!($1 in f) && !(n && $1 == prev)) { printf "FAIL %s: a frame description starts at %s, no procedure\n", tag, $1; bad = 1 }
         ps = $1; prev = $2; n++ }
       END { exit bad }' funcs.txt fdes.txt || fail=1
  # Every procedure of the object that has an FDE in the input has one here.
  for name in walk f_shrink f_ptr f_big f_huge f_small main; do
    local at
    at=$(mips-linux-gnu-readelf -sW $p | awk -v n=$name '$8 == n && $4 == "FUNC" { print $2; exit }')
    grep -q "^$at " fdes.txt || bad "$tag: no frame description starts at $name ($at)"
  done
}

for order in eb el; do
  use_order $order
  libs="$root/lib/libc.so.6 $root/lib/libgcc_s.so.1"
  prog() {  # output, inputs after the start routine
    local out=$1
    shift
    tlink "$out" -I /lib/ld.so.1 -e __start ds.o "$@"
  }
  $cc $flags -c "$dynstart" -o ds.o || exit 1
  printf 'int chain_main(int, char **);\nint main(int c, char **v) { return chain_main(c, v); }\n' > m.c
  $cc -O1 $flags -c m.c -o m.o || exit 1

  # Backtraces through converted code.
  for opt in "-O0" "-O2" "-Os" "-O0 -fno-omit-frame-pointer" "-O2 -fno-omit-frame-pointer -DMIXED"; do
    tag="$order chain $opt"
    $cc $opt $flags -funwind-tables -c "$fx/chain.c" -o chain.o || exit 1
    $cc -no-pie chain.o -o gnu.exe 2> /dev/null || exit 1
    if prog chain.exe chain.o $libs; then
      same "$tag" chain.exe gnu.exe
      [ "$opt" = "-O2" ] && frames_tile "$tag" chain.exe
    fi
  done
  # The same procedures in a shared object under a small program, beside
  # many more: tables larger than an output buffer.
  {
    echo 'int sink(int x) { return x + 1; }'
    for k in $(seq 1 150); do echo "int m$k(int x) { return sink(x + $k) * 3; }"; done
  } > many.c
  $cc -O2 $flags -funwind-tables -Dmain=chain_main -c "$fx/chain.c" -o chainl.o &&
    $cc -O2 $flags -funwind-tables -c many.c -o many.o || exit 1
  if tlink libchain.so -shared chainl.o many.o $libs && prog chainso.exe m.o ./libchain.so $libs; then
    same "$order chain shared object" chainso.exe gnu.exe "-E LD_LIBRARY_PATH=$PWD"
    n=$(mips-linux-gnu-readelf --debug-dump=frames libchain.so | grep -c ' FDE ')
    [ "$n" = 160 ] || bad "$order chain shared object: $n frame descriptions, not 9 + 151"
  fi

  # Cleanups run by a forced unwind, in programs and shared objects.
  for opt in "-O0" "-O2" "-Os" "-O0 -fno-omit-frame-pointer"; do
    tag="$order cleanup $opt"
    $cc $opt $flags -fexceptions -c "$fx/cleanup.c" -o cleanup.o || exit 1
    $cc -no-pie cleanup.o -o gnu.exe 2> /dev/null || exit 1
    prog cleanup.exe cleanup.o $libs && same "$tag" cleanup.exe gnu.exe
  done
  $cc -O2 $flags -fexceptions -Dmain=chain_main -c "$fx/cleanup.c" -o cleanupl.o || exit 1
  if tlink libcleanup.so -shared cleanupl.o $libs && prog cleanupso.exe m.o ./libcleanup.so $libs; then
    same "$order cleanup shared object" cleanupso.exe gnu.exe "-E LD_LIBRARY_PATH=$PWD"
  fi
  # Landing pads laid out after a return without the frame and before the
  # frame's making, in a program and a shared object.
  $cc $flags -c "$fx/pads.S" -o pads_s.o && $cc -O2 $flags -fexceptions -c "$fx/pads.c" -o pads_c.o &&
    $cc -O2 $flags -fexceptions -Dmain=chain_main -c "$fx/pads.c" -o padsl_c.o || exit 1
  $cc -no-pie pads_s.o pads_c.o -o gnu.exe 2> /dev/null || exit 1
  prog pads.exe pads_s.o pads_c.o $libs && same "$order landing pads" pads.exe gnu.exe
  if tlink libpads.so -shared pads_s.o padsl_c.o $libs && prog padsso.exe m.o ./libpads.so $libs; then
    same "$order landing pads shared object" padsso.exe gnu.exe "-E LD_LIBRARY_PATH=$PWD"
  fi
  # -r output keeps .eh_frame with its relocations; both link editors link it.
  if tlink cleanup_r.o -r cleanup.o; then
    mips-linux-gnu-readelf -rW cleanup_r.o | grep -q "Relocation section '.rel.eh_frame'" || bad "$order -r: no .rel.eh_frame"
    $cc -no-pie cleanup_r.o -o gnu_r.exe 2> /dev/null || bad "$order -r: GNU ld does not link it"
    prog cleanup_r.exe cleanup_r.o $libs && same "$order cleanup after -r" cleanup_r.exe gnu_r.exe
  fi

  # Exceptions caught by type: the LSDA's type table through a personality
  # routine of the test's own, in a program and a shared object.
  $cc $flags -c "$fx/catch.S" -o catchs.o && $cc -O2 $flags -funwind-tables -c "$fx/catch.c" -o catch.o &&
    $cc -O2 $flags -funwind-tables -Dmain=chain_main -c "$fx/catch.c" -o catchl.o || exit 1
  $cc -no-pie catchs.o catch.o -o gnu.exe 2> /dev/null || exit 1
  prog catch.exe catchs.o catch.o $libs && same "$order catch" catch.exe gnu.exe
  if tlink libcatch.so -shared catchs.o catchl.o $libs && prog catchso.exe m.o ./libcatch.so $libs; then
    same "$order catch shared object" catchso.exe gnu.exe "-E LD_LIBRARY_PATH=$PWD"
  fi

  # Thread cancellation.
  $cc -O2 $flags -fexceptions -c "$fx/cancel.c" -o cancel.o || exit 1
  $cc -no-pie cancel.o -o gnu.exe 2> /dev/null || exit 1
  prog cancel.exe cancel.o $libs && same "$order cancel" cancel.exe gnu.exe

  # A static program and its own unwinder; GNU ld makes the search table on request.
  S="$flags -ffreestanding"
  $cc $S -c "$fx/ststart.S" -o ststart.o && $cc -O1 $S -c "$rtsrc" -o rt.o &&
    $cc -O1 $S -funwind-tables -c "$fx/walk.c" -o walk.o || exit 1
  for opt in "-O0" "-O2 -fno-omit-frame-pointer -DMIXED"; do
    tag="$order static $opt"
    $cc $opt $S -funwind-tables -DWALK_STATIC -I"$fx" -c "$fx/chain.c" -o schain.o || exit 1
    $gld --eh-frame-hdr -e __start ststart.o schain.o walk.o rt.o -o gnu.exe || exit 1
    tlink static.exe -non_shared -e __start ststart.o schain.o walk.o rt.o && same "$tag" static.exe gnu.exe
  done
done

# A record whose length passes the section's end: refused with the object
# and the section named, status 1, no output.
mips-linux-gnu-gcc $flags -c "$dynstart" -o ds_eb.o &&
  mips-linux-gnu-gcc -O2 $flags -funwind-tables -c "$fx/chain.c" -o dmg.o || exit 1
eh=$(mips-linux-gnu-readelf -SW dmg.o | awk '$2 == ".eh_frame" { print $5 }')
# The first FDE's length (after the CIE's 0x14 bytes) made 0x7f000018.
printf '\x7f' | dd of=dmg.o bs=1 seek=$((0x$eh + 0x14)) conv=notrunc 2> /dev/null
rm -f dmg.exe
"$telmar" -elf -I /lib/ld.so.1 -e __start -o dmg.exe ds_eb.o dmg.o /usr/mips-linux-gnu/lib/libc.so.6 > dmg.txt 2>&1
st=$?
[ $st = 1 ] || bad "damaged .eh_frame: status $st"
grep -qx 'Object file format error in: dmg.o: section .eh_frame: a record.s length passes the section.s end' dmg.txt || { bad "damaged .eh_frame: message"; cat dmg.txt; }
[ -e dmg.exe ] && bad "damaged .eh_frame: an output was left"

# A frame description that does not describe the frame the code makes:
# refused, naming the object, the section and the procedure.
mips-linux-gnu-gcc $flags -c "$fx/mismatch.S" -o mismatch.o || exit 1
rm -f mismatch.exe
"$telmar" -elf -I /lib/ld.so.1 -e __start -o mismatch.exe ds_eb.o mismatch.o /usr/mips-linux-gnu/lib/libc.so.6 > mismatch.txt 2>&1
st=$?
[ $st = 1 ] || bad "mismatched frame: status $st"
grep -qx 'mismatch.o: the unwind table in section .eh_frame cannot be kept: the call-frame program of mismatch describes a frame of 48 bytes, the conversion found 32' mismatch.txt ||
  { bad "mismatched frame: message"; cat mismatch.txt; }
[ -e mismatch.exe ] && bad "mismatched frame: an output was left"

# A COFF output: the tables stay out, and the link says whose.
S="$flags -ffreestanding"
mips-linux-gnu-gcc $S -c "$fx/ststart.S" -o ststart.o && mips-linux-gnu-gcc -O1 $S -c "$rtsrc" -o rt.o &&
  mips-linux-gnu-gcc -O1 $S -funwind-tables -c "$fx/walk.c" -o walk.o &&
  mips-linux-gnu-gcc -O1 $S -funwind-tables -DWALK_STATIC -I"$fx" -c "$fx/chain.c" -o schain.o || exit 1
"$telmar" -non_shared -e __start -o coff.exe ststart.o schain.o walk.o rt.o > coff.txt 2>&1 || bad "COFF output: status $?"
for o in schain.o walk.o; do
  grep -qx "$o: section .eh_frame is not kept: a COFF output has no place for unwind tables" coff.txt ||
    { bad "COFF output: message for $o"; cat coff.txt; }
done

[ $fail = 0 ] && echo "all unwind links right ($runs programs run)"
exit $fail
