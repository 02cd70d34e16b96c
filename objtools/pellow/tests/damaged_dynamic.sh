#!/usr/bin/env bash
# One damaged dynamic entry (a string offset at the end of .dynstr, GOT
# counts the .got cannot hold, a .hash count past the file) or a .mdebug
# header outside the file leaves the rest of the object readable: size lists
# its sections, dump its section headers, strip strips it, and pellow -D
# prints the entry (a string entry as "corrupted").
#
# usage: damaged_dynamic.sh PELLOW SIZE STRIP DUMP ELFPATCH FIXTURE_DIR
set -u
P=$1 SZ=$2 ST=$3 DU=$4 ELFPATCH=$5 FX=$6
. "$MIPS_SRC_DIR/objtools/pellow/tests/lib.sh"
RE=mips-linux-gnu-readelf
export ASAN_OPTIONS=exitcode=99:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:exitcode=99

readable() {  # NAME FILE [nostrip]
  local name=$1 f=$2
  "$SZ" "$f" > out 2> err; s=$?
  [ $s = 0 ] && [ ! -s err ] && grep -q '^ *\.text ' out && pass || fail "$name: size: status $s $(cat err)"
  "$DU" -h "$f" > out 2> err; s=$?
  [ $s = 0 ] && [ ! -s err ] && grep -q '\.text' out && pass || fail "$name: dump -h: status $s $(cat err)"
  "$P" -h "$f" > out 2> err; s=$?
  [ $s = 0 ] && [ ! -s err ] && grep -q '\.text' out && pass || fail "$name: pellow -h: status $s $(cat err)"
  if [ "${3:-}" != nostrip ]; then
    cp "$f" s.o
    "$ST" s.o > out 2> err; s=$?
    [ $s = 0 ] && [ ! -s err ] && ! $RE -SW s.o | grep -q ' \.symtab ' && pass || fail "$name: strip: status $s $(cat err)"
  fi
}

strsz=$($RE -d "$FX/libx.so" | awk '/\(STRSZ\)/ {print $3}')
# String entries at the end of .dynstr: printed as corrupted where listed.
for t in "14 SONAME" "15 RPATH"; do
  set -- $t
  cp "$FX/libx.so" str.so; "$ELFPATCH" str.so set-tag "$1" "$strsz"
  readable "$2 at the end of .dynstr" str.so
  "$P" -p -D str.so > out 2> err; s=$?
  [ $s = 0 ] && grep -q "$(printf '\t%20s: corrupted symindex 0x%08x' "$2" "$strsz")" out && pass ||
    fail "$2 at the end of .dynstr: pellow -D: status $s $(cat err)"
done
# GOT counts the .got cannot hold.
for t in "0x7000000a 100000 LOCAL_GOTNO" "0x70000013 100000 GOTSYM"; do
  set -- $t
  cp "$FX/libx.so" got.so; "$ELFPATCH" got.so set-tag "$1" "$2"
  readable "$3 $2" got.so
  "$P" -p -D got.so > out 2> err; s=$?
  [ $s = 0 ] && grep -q "$(printf '\t%20s: %d.' "MIPS_$3" "$2")" out && pass || fail "$3: pellow -D: status $s $(cat err)"
done
# A .hash whose bucket count runs past the file.
read -r haddr _ _ < <(sect "$FX/libx.so" .hash)
cp "$FX/libx.so" hash.so; "$ELFPATCH" hash.so set-word $((0x$haddr)) 0x3ffffff0
readable ".hash count" hash.so
# A .mdebug section header whose offset lies past the file's end (strip
# drops .mdebug, and refuses a section it cannot find in the file).
f=static_exe
shoff=$($RE -h "$FX/$f" | awk '/Start of section headers/ {print $5}')
idx=$($RE -SW "$FX/$f" | sed -nE 's/^ *\[ *([0-9]+)\] \.mdebug .*/\1/p')
if [ -n "$idx" ]; then
  cp "$FX/$f" md.o
  printf '\177\377\377\360' | dd of=md.o bs=1 seek=$((shoff + 40 * idx + 16)) conv=notrunc status=none
  readable ".mdebug offset past the file" md.o nostrip
else
  fail "$f has no .mdebug"
fi
finish
