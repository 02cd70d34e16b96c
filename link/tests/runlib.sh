# Helpers of the scripts that link gcc's MIPS I objects with telmar and run
# the programs under qemu beside GNU ld's link of the same objects.  Sourced
# after the script has set telmar (and convcheck, where its links record
# their conversion); a script's own checks go beside these.

fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
# gcc's MIPS I code, the code telmar converts for a dynamic link.
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"

# use_order eb|el: the cross tools, qemu and the target's root of one byte
# order.
use_order() {
  if [ "$1" = eb ]; then p=mips-linux-gnu q=qemu-mips root=/usr/mips-linux-gnu
  else p=mipsel-linux-gnu q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  cc=$p-gcc cxx=$p-g++ gld=$p-ld readelf=$p-readelf nm=$p-nm
}

# run tag dir exe want: telmar's program dir/exe, its shared objects found
# in dir, prints what the file want holds (GNU's program's output) and
# exits 0.
run() {
  local tag=$1 d=$2 exe=$3 want=$4
  $q -L $root -E LD_LIBRARY_PATH="$PWD/$d" ./$d/$exe > $d/$exe.out 2>&1
  local st=$?
  runs=$((runs + 1))
  if [ $st != 0 ] || ! cmp -s $want $d/$exe.out; then
    bad "$tag: telmar's $exe exits $st"; diff $want $d/$exe.out | head -6
  fi
}

# link tag dump args...: a link of telmar's that must succeed without an
# assertion, an internal error or a sanitizer's report, its conversion
# recorded in dump and checked by convcheck against the output (dump "-":
# not checked).
link() {
  local tag=$1 dump=$2 out
  shift 2
  out=$(TELMAR_CONV_DUMP=$dump "$telmar" "$@" 2>&1) || { bad "$tag: telmar: $out"; return 1; }
  if grep -qi 'assertion\|internal\|ERROR: AddressSanitizer\|runtime error' <<< "$out"; then bad "$tag: telmar says $out"; fi
  [ "$dump" = - ] && return 0
  while [ $# -gt 1 ] && [ "$1" != -o ]; do shift; done
  "$convcheck" $dump $2 > $dump.chk 2>&1 || { bad "$tag: convcheck"; cat $dump.chk; }
  return 0
}

# tlink output args...: an ELF link of telmar's into output that must
# succeed without a sanitizer's report, its messages in link.txt; then the
# script's tlink_check output, where it defines one.
tlink() {
  local out=$1
  shift
  rm -f "$out"
  "$telmar" -elf -o "$out" "$@" > link.txt 2>&1 || { bad "telmar $out: status $?"; cat link.txt; return 1; }
  grep -q 'ERROR: AddressSanitizer\|runtime error' link.txt && { bad "telmar $out says"; cat link.txt; }
  if declare -F tlink_check > /dev/null; then tlink_check "$out"; fi
  return 0
}
