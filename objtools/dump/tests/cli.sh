#!/usr/bin/env bash
# dump's command line and archive walk: usage and errors, option
# accumulation, archive symbol and long-name tables against nm and ar, member
# names as ar gives them, and damaged inputs that must end cleanly.
#
# usage: cli.sh DUMP FIXTURE_DIR
set -u
P=$1
FX=$2
. "$MIPS_SRC_DIR/objtools/pellow/tests/lib.sh"
export TZ=UTC

# Usage, bad option, open and read failures.
run
[ $st = 1 ] && [ "$(cat err)" = "Usage: dump [-f|h|r|c|hash|o|reg|Dg|Dl|Dc|L|Dt|t] file" ] && [ ! -s out ] && pass || fail "usage: status $st, $(cat err)"
run -f -x "$FX/fx1.o"
[ $st = 1 ] && [ "$(cat err)" = "dump: bad option -x" ] && [ ! -s out ] && pass || fail "bad option: status $st, $(cat err)"
run -f nosuchfile
[ $st = 1 ] && [ "$(cat err)" = "open: No such file or directory" ] && pass || fail "open failure: status $st, $(cat err)"
run -f
[ $st = 0 ] && [ ! -s out ] && [ ! -s err ] && pass || fail "-f alone"
# A short read names the file and says it is short; a folder is refused
# with the system's reason; a symbol table shorter than its count lists
# what it holds after the same message.
printf 'ELF' > tiny.o
run -f tiny.o
[ $st = 1 ] && [ "$(cat err)" = "dump: tiny.o: read: the file is too short" ] && pass || fail "short file: status $st, $(cat err)"
mkdir -p adir
run -f adir
[ $st = 1 ] && [ "$(cat err)" = "dump: adir: read: Is a directory" ] && pass || fail "folder: status $st, $(cat err)"
{ printf '!<arch>\n'; printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' / 0 0 0 644 12; printf '\0\0\0\011\0\0\0\104\0\0\0\106'; } > shortsym.a
run shortsym.a
[ $st = 0 ] && [ "$(cat err)" = "dump: shortsym.a: read: the file is too short" ] && grep -q '^	\[        0\]: 0x00000044 $' out &&
  grep -q '^	\[        1\]: 0x00000046 $' out && pass || fail "short archive symbol table: status $st, $(cat err) $(cat out)"
run "$FX/fx1.o" -f
[ $st = 0 ] && [ ! -s out ] && pass || fail "options after the last file have no effect"

# Selections hold for every later file and are never cleared.
run -h "$FX/fx1.o" -f "$FX/fx2.o"
grep -o '\*\*\*[A-Z ]*\*\*\*' out > got
printf '%s\n' '***SECTION HEADER***' '***ELF HEADER***' '***SECTION HEADER***' > want
same "option accumulation" want got
grep -q "^$FX/fx2.o:\$" out && ! grep -q "^$FX/fx1.o:\$" out && pass || fail "only the -f listing names the object"

# A COFF object prints nothing at all.
run -f -h -t "$FX/static.coff"
[ $st = 0 ] && [ ! -s out ] && pass || fail "COFF object lists nothing"

# Archive: "/" against nm -s with the offsets of ar tvO; members under
# their names; a plain file after an archive is read from its own start.
check_symtab() {  # ARCHIVE
  local a=$1
  # ar tvO gives where a member's contents start; the table holds where its
  # 60-byte header starts.
  mips-linux-gnu-ar tvO "$a" | awk '{print $NF, $(NF-1)}' > offs   # "0xoff name"
  mips-linux-gnu-nm -s "$a" | awk '/^Archive index:/ {s = 1; next} /^$/ {s = 0} s && / in / {print $1, $3}' |
    while read -r sym mem; do printf '0x%08x %s\n' $(( $(awk -v m="$mem" '$2 == m {print $1}' offs) - 60 )) "$sym"; done > want
  "$P" -t "$a" | awk '/^\t\[ *[0-9]+\]: 0x/ {print $(NF-1), $NF}' > got
  same "archive symbol table of $a against nm -s and ar tvO" want got
  "$P" -t "$a" | grep -c 'ELF ARCHIVE SYMBOL TABLE' > n; [ "$(cat n)" = 1 ] && pass || fail "one symbol table banner in $a"
}
check_symtab "$FX/libfx.a"

"$P" -f "$FX/libfx.a" "$FX/fx1.o" | grep -E '^[^[:space:]].*:$' > got
printf '%s\n' fx1.o: fx2.o: "$FX/fx1.o:" > want
same "members under their names, then a plain file" want got

# The same objects in an ECOFF-flavoured archive are still ELF members.
"$P" -f "$FX/libfx_ecoff.a" | grep -E '^[^[:space:]].*:$' > got
mips-linux-gnu-ar t "$FX/libfx_ecoff.a" 2> /dev/null | grep -v '^__________E' | sed 's/$/:/' > want
same "members of libfx_ecoff.a under the names ar t gives" want got

# Long member names: the "//" table, names as ar t shows them.
cp "$FX/fx1.o" a_member_with_a_long_name.o
cp "$FX/fx2.o" another_member_with_a_long_name.o
cp "$FX/fx1.o" short.o
rm -f long.a
mips-linux-gnu-ar rcs long.a a_member_with_a_long_name.o short.o another_member_with_a_long_name.o
"$P" -f long.a > out
grep -E '^[^[:space:]].*:$' out | sed 's/:$//' > got
mips-linux-gnu-ar t long.a > want
same "long member names against ar t" want got
grep -q 'ELF ARCHIVE STRING TABLE' out && pass || fail "the // banner"
# The table's text is one string (GNU's entries end in "/\n", no NUL).
# GNU ar puts "//" right after the symbol table member "/" at offset 8.
ssz=$(dd if=long.a bs=1 skip=56 count=10 status=none | tr -d ' ')
off=$((8 + 60 + ssz + ssz % 2))
[ "$(dd if=long.a bs=1 skip=$off count=3 status=none)" = "// " ] && pass || fail "GNU ar layout of long.a"
sz=$(dd if=long.a bs=1 skip=$((off + 48)) count=10 status=none | tr -d ' ')
printf '\t[%9d]: %s\n' 0 "$(dd if=long.a bs=1 skip=$((off + 60)) count=$sz status=none)" > want
awk '/ELF ARCHIVE STRING TABLE/ {s = 1; next} s && /^\t\[ *0\]/ {p = 1} p && /^$/ {exit} p' out | head -c $(wc -c < want) > got
same "the // strings" want got

# Hand-made archives: "/12", a trailing slash, "/n" without a table, a
# symbol table with count 0, a "__________E" member, odd sizes.
mkhdr() {  # NAME SIZE
  printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' "$1" 0 0 0 644 "$2"
}
f1=$(stat -c %s "$FX/fx1.o")
{
  printf '!<arch>\n'
  mkhdr / 4; printf '\0\0\0\0'
  mkhdr // 24; printf 'xxxxxxxxxxxx%-11s\n' 'long_one.o/'
  mkhdr /12 "$f1"; cat "$FX/fx1.o"; [ $((f1 % 2)) = 1 ] && printf '\n'
  mkhdr trailing.o/ "$f1"; cat "$FX/fx1.o"; [ $((f1 % 2)) = 1 ] && printf '\n'
  mkhdr __________EXTRA 3; printf 'abc\n'
  mkhdr odd 3; printf 'xyz\n'
  mkhdr plain.o "$f1"; cat "$FX/fx1.o"; [ $((f1 % 2)) = 1 ] && printf '\n'
} > hand.a
run -f hand.a
grep -E '^[^[:space:]].*:$' out > got
printf '%s\n' long_one.o: trailing.o: plain.o: > want
same "/12, trailing slash, skipped and unreadable members" want got
awk '/ELF ARCHIVE SYMBOL TABLE/ {s = 1; next} s && /\*\*\*/ {exit} s && NF' out > got
[ ! -s got ] && [ $st = 0 ] && pass || fail "count 0 prints only its banner"
{
  printf '!<arch>\n'
  mkhdr /7 "$f1"; cat "$FX/fx1.o"; [ $((f1 % 2)) = 1 ] && printf '\n'
} > notable.a
"$P" -f notable.a | grep -E '^[^[:space:]].*:$' > got
echo '/7:' > want
same "/n without a long-name table keeps the field" want got

# Damaged inputs end cleanly: truncations and corrupted header words of
# every fixture, and archives whose sizes and counts lie.  A sanitizer
# report counts as a crash whatever the status.
ALLOPT="-f -h -r -c -hash -o -reg -Dg -Dl -Dc -L -Dt -t"
bad=0
export ASAN_OPTIONS=exitcode=99:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:exitcode=99
for f in fx1.o libx.so dyn_exe; do
  sz=$(stat -c %s "$FX/$f")
  for cut in 20 52 60 200 $((sz / 2)) $((sz - 41)) $((sz - 1)); do
    head -c $cut "$FX/$f" > cut.o
    "$P" $ALLOPT cut.o > /dev/null 2> err; s=$?; grep -q 'Sanitizer\|runtime error' err && s=99
    [ $s -le 1 ] || { bad=1; echo "cut $f at $cut: status $s"; }
  done
  for at in 24 28 32 44 46 48 50; do
    cp "$FX/$f" bad.o
    printf '\377\377' | dd of=bad.o bs=1 seek=$at conv=notrunc status=none
    "$P" $ALLOPT bad.o > /dev/null 2> err; s=$?; grep -q 'Sanitizer\|runtime error' err && s=99
    [ $s -le 1 ] || { bad=1; echo "patched $f at $at: status $s"; }
  done
  # Every section header's offset, size, link and entry size in turn.
  shoff=$(mips-linux-gnu-readelf -h "$FX/$f" | awk '/Start of section headers/ {print $5}')
  shnum=$(mips-linux-gnu-readelf -h "$FX/$f" | awk '/Number of section headers/ {print $5}')
  [ $f = dyn_exe ] && continue
  for ((i = 1; i < shnum; i++)); do
    for fld in 16 20 24 36; do
      cp "$FX/$f" bad.o
      printf '\177\377\377\360' | dd of=bad.o bs=1 seek=$((shoff + 40 * i + fld)) conv=notrunc status=none
      "$P" $ALLOPT bad.o > /dev/null 2> err; s=$?; grep -q 'Sanitizer\|runtime error' err && s=99
      [ $s -le 1 ] || { bad=1; echo "section $i field $fld of $f: status $s"; }
    done
  done
done
{ printf '!<arch>\n'; mkhdr / 8; printf '\177\377\377\377\0\0\0\0'; mkhdr x.o 99999999; printf 'ab'; } > lying.a
"$P" $ALLOPT lying.a > /dev/null 2>&1; s=$?; [ $s -le 1 ] || { bad=1; echo "lying archive: status $s"; }
{ printf '!<arch>\n'; mkhdr /99999 4; printf 'abcd'; mkhdr -5 4; printf 'abcd'; } > names.a
"$P" $ALLOPT names.a > /dev/null 2>&1; s=$?; [ $s -le 1 ] || { bad=1; echo "bad names archive: status $s"; }
[ $bad = 0 ] && pass || fail "damaged inputs"

finish
