#!/bin/bash
# group.sh PROG OPT ORDER DIR: the cells of one program at one option set in
# one byte order.  The objects are compiled once (non-PIC MIPS I, as the
# conversion takes them) and linked three ways: by GNU ld into one program
# (the reference), and by telmar into one dynamic program ("exe") and into
# a shared object of the library part under a program of the rest ("so").
# Each of telmar's programs is run under qemu beside GNU ld's and every
# output of telmar (and GNU ld's program, for the checker's sake) is given
# to fdecheck.  Prints one line per cell:
#   PROG OPT ORDER KIND<TAB>right
#   PROG OPT ORDER KIND<TAB>refused: telmar's message
#   PROG OPT ORDER KIND<TAB>WRONG: what happened
# The tools come from the environment: TELMAR, FDECHECK; TIMEOUT (seconds a
# program may run, default 20).  Works in DIR (made; left for a look).
set -u
prog=$1 opt=$2 order=$3 dir=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
src=$here/progs
: "${TELMAR:?TELMAR names the link editor}" "${FDECHECK:?FDECHECK names the unwind-table checker}"
timeout_s=${TIMEOUT:-20}
. "$here/programs.sh"
program "$prog" || { echo "$prog: no such program" >&2; exit 2; }
case $opt in
  O0) oflags=-O0 ;; O2) oflags=-O2 ;; Os) oflags=-Os ;; O2fp) oflags="-O2 -fno-omit-frame-pointer" ;;
  *) echo "$opt: no such option set" >&2; exit 2 ;;
esac
if [[ $order == eb ]]; then t=mips-linux-gnu qemu=qemu-mips sysroot=/usr/mips-linux-gnu
else t=mipsel-linux-gnu qemu=qemu-mipsel sysroot=/usr/mipsel-linux-gnu; fi
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
if [[ $lang == c ]]; then cc=$t-gcc ext=c libs="$sysroot/lib/libc.so.6 $sysroot/lib/libgcc_s.so.1"
else cc=$t-g++ ext=cpp libs="$sysroot/lib/libstdc++.so.6 $sysroot/lib/libm.so.6 $sysroot/lib/libc.so.6 $sysroot/lib/libgcc_s.so.1"; fi
TELMAR=$(realpath "$TELMAR") FDECHECK=$(realpath "$FDECHECK")
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 2
cell() { printf '%s %s %s %s\t%s\n' "$prog" "$opt" "$order" "$1" "$2"; }
both() { cell exe "$1"; cell so "$1"; }

if ! $t-gcc $flags -c "$root/link/tests/unwindfx/cxxstart.S" -o start.o 2> cc.txt ||
   ! $cc $oflags $flags $cflags -I"$src" -c "$src/${base}_main.$ext" -o main.o 2>> cc.txt ||
   ! $cc $oflags $flags $cflags -I"$src" -c "$src/${base}_lib.$ext" -o lib.o 2>> cc.txt; then
  both "WRONG: the cross compiler fails: $(grep -m1 error cc.txt)"
  exit 0
fi
# The reference: GNU ld's program of the same objects.
if ! $cc -no-pie $cflags main.o lib.o -o gnu.exe 2> gnu.txt; then
  both "WRONG: GNU ld does not link the objects: $(grep -m1 -v warning gnu.txt)"
  exit 0
fi
run() {  # program: its output and status in $1.out
  timeout -k 2 "$timeout_s" "$qemu" -L "$sysroot" -E LD_LIBRARY_PATH="$PWD" "./$1" > "$1.out" 2>&1
  echo "status $?" >> "$1.out"
}
run gnu.exe
if ! "$FDECHECK" --require gnu.exe > gnu.fde; then
  both "WRONG: fdecheck on GNU ld's program: $(head -1 gnu.fde)"
  exit 0
fi

# The notes every link of gcc's objects over the C library prints.
notes='^/.*:$\|INFO:.*NON-QUICKSTART\|^Warning: .*but defined as\|does not have gp tables'
one() {  # kind, outputs to check, then the links as "OUT ARGS..." strings
  local kind=$1 outs=$2 st msg groups=
  shift 2
  : > link.$kind.txt
  for l in "$@"; do
    # shellcheck disable=SC2086
    "$TELMAR" $l >> link.$kind.txt 2>&1
    st=$?
    if grep -q 'ERROR: AddressSanitizer\|runtime error:' link.$kind.txt; then
      cell $kind "WRONG: telmar's sanitizers: $(grep -m1 -o 'ERROR: AddressSanitizer: [a-z-]*\|runtime error: .*' link.$kind.txt)"
      return
    fi
    if [[ $st != 0 ]]; then
      msg=$(grep -v "$notes" link.$kind.txt | head -1 | sed "s|$dir/||g; s|$src/||g")
      if [[ $st == 1 ]]; then cell $kind "refused: $msg"; else cell $kind "WRONG: telmar status $st: $msg"; fi
      return
    fi
  done
  # Section groups are linked once: a copy of an inline function or
  # template reported as defined twice is a fault.
  if grep -q 'multiply defined' link.$kind.txt; then
    groups="$(grep -c 'multiply defined' link.$kind.txt) \"multiply defined\" messages"
  fi
  local fde=
  for o in $outs; do
    if ! "$FDECHECK" --require "$o" > "$o.fde"; then fde="fdecheck on $o: $(head -1 "$o.fde" | sed 's/^[^:]*: BAD //')"; break; fi
  done
  run $kind.exe
  local diff=
  if ! cmp -s gnu.exe.out $kind.exe.out; then
    diff="GNU ld's program prints '$(tr '\n' '|' < gnu.exe.out)', telmar's '$(tr '\n' '|' < $kind.exe.out)'"
  fi
  if [[ -n $groups ]]; then
    cell $kind "WRONG: $groups${fde:+; $fde}${diff:+; $diff}"
  elif [[ -n $diff ]]; then cell $kind "WRONG: $diff"
  elif [[ -n $fde ]]; then cell $kind "WRONG: $fde"
  else cell $kind right; fi
}
interp="-I /lib/ld.so.1 -e __start"
one exe "exe.exe" "-elf $interp -o exe.exe start.o main.o lib.o $libs"
one so "libu.so so.exe" "-elf -shared -soname libu.so -o libu.so lib.o $libs" \
  "-elf $interp -o so.exe start.o main.o ./libu.so $libs"
