#!/usr/bin/env bash
# kestin's options, messages and exit statuses; procedure headings, -p, -A
# and -s; archives; line numbers and source interleaving; relocation names;
# damaged inputs.  Expected values come from the GNU tools (nm, readelf,
# objdump, ar) or are written out by hand from the listing rules.
#
# usage: cli.sh KESTIN MKCOFF FIXTURE_DIR SOURCE_DIR ELFPATCH
set -u
K=$1
MKCOFF=$2
FX=$3
SRC=$4
ELFPATCH=$5
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# run ARGS...: kestin's stdout, stderr and status into out, err, st.
run() {
  "$K" "$@" > out 2> err
  st=$?
}
# expect NAME STATUS STDERR-TEXT: checks the last run's status and stderr.
expect() {
  local name=$1 want_st=$2 want_err=$3
  if [ "$st" != "$want_st" ]; then fail "$name: status $st, wanted $want_st"; return; fi
  if [ "$(cat err)" != "$(printf '%b' "$want_err")" ]; then
    fail "$name: stderr"; echo "  got:    $(cat err)"; echo "  wanted: $(printf '%b' "$want_err")"; return
  fi
  pass
}
# Instruction lines of a kestin listing as "address word text" (targets
# normalised as in objdump_compare.sh), and the same from objdump.
norm() { sed -E 's/([0-9a-f]+) <[^>]*>/0x\1/g'; }
klines() {
  awk -F'\t' '/^  (\[[^]]*\] )?0x[0-9a-f]+:\t/ {
    a = $1; sub(/^.*0x/, "", a); sub(/:$/, "", a);
    t = $3; for (i = 4; i <= NF; i++) t = t "\t" $i; print a " " $2 " " t }' | norm
}
olines() {
  awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ \t/ {
    a = $1; sub(/^ */, "", a); sub(/:$/, "", a); w = $2; sub(/ $/, "", w);
    t = $3; for (i = 4; i <= NF; i++) t = t "\t" $i; print a " " w " " t }' | norm
}
same() {  # same NAME FILE1 FILE2
  if diff -u "$2" "$3" > diff.out; then pass; else fail "$1"; head -10 diff.out; fi
}

EXE=$FX/static_exe
USAGE='Usage: kestin [-h] [-d] [-S] [-Idirectory] [-p procname] [-s section] file...\n'

# ---- Command line ------------------------------------------------------------
run; expect "no arguments" 1 "$USAGE"
run -p; expect "-p last" 1 "$USAGE"
run -h -s; expect "-s last" 1 "$USAGE"
run -h -d; expect "no file" 1 "$USAGE"
run -x "$EXE"; expect "unknown option" 1 'kestin: Info: (-x) ignored\n'
run -hd "$EXE"; expect "letters run together" 1 'kestin: Info: (-hd) ignored\n'
run - "$EXE"; expect "bare dash" 1 'kestin: Info: (-) ignored\n'
run -A 10; expect "-A one address" 1 '-A option requires two hex address\n'
run -A 400100 400000 no/such/file; expect "-A end below start, before opening" 1 'Erronous end address for -A\n'
run no/such/file; expect "missing file" 1 'kestin: Error: cannot open no/such/file\n'
run -Ia -Ib no/such/file
expect "second -I" 1 'kestin: Info: only one -I allowed, second one ignored\nkestin: Error: cannot open no/such/file\n'
run -a "$EXE"; expect "-a" 0 ''
"$K" "$EXE" > plain.out; same "-a changes nothing" plain.out out

# htoi: each character shifts; others are reported and add nothing.
run -A 0x400140 400150 "$EXE"
expect "badly formed hex" 0 'Badly formed hex number: 0x400140\n'
klines < out | awk '{print $1}' > got
printf '400140\n400144\n400148\n40014c\n' > want
same "-A with a reported x" want got

# ---- File headings: only a file with two more after it ----------------------------
run "$FX/fx1.o" "$FX/fx2.o"
if grep -qx "$FX/fx1.o:" out || grep -qx "$FX/fx2.o:" out; then fail "two files are not headed"; else pass; fi
run "$FX/fx1.o" "$FX/fx2.o" "$FX/fx1_le.o"
if [ "$(grep -cx "$FX/fx1.o:" out)" = 1 ] && ! grep -qx "$FX/fx2.o:" out && ! grep -qx "$FX/fx1_le.o:" out; then
  pass
else fail "three files: only the first is headed"; fi

# ---- Procedure headings and -p ------------------------------------------------------
# Headings at every procedure of the symbolic tables, at nm's addresses.
mips-linux-gnu-nm -n "$EXE" | awk '$2 ~ /^[tT]$/ && $3 != "_ftext" && $3 != "__start" {print $3}' > want
"$K" "$EXE" | awk -F'\t' '/^\t[^\t]*:$/ {sub(/:$/, "", $2); print $2}' > got
same "procedure headings" want got
run -p main "$EXE"
main=$(mips-linux-gnu-nm -n "$EXE" | awk '$3 == "main" {print $1}')
next=$(mips-linux-gnu-nm -n "$EXE" | awk -v m="$main" 'f && $2 ~ /^[tT]$/ {print $1; exit} $3 == "main" {f = 1}')
if [ "$(head -1 out)" = "$(printf '\tmain:')" ] && [ "$(grep -c ':$' out)" = 1 ]; then pass; else fail "-p main heading"; fi
mips-linux-gnu-objdump -d -z --start-address=0x$main --stop-address=0x$next "$EXE" | olines > want
klines < out > got
same "-p main lists main alone" want got
run -p nosuch "$EXE"; expect "-p missing procedure" 0 'kestin: Error: nosuch not found\n'
mips-linux-gnu-gcc -c -O2 "$SRC/insns.c" -o nomdebug.o
run -p main nomdebug.o
expect "-p without symbolic tables" 0 'kestin: Error: file has no symbol table-- cannot look for procedure main\n'

# ---- -A ----------------------------------------------------------------------------
# A range that starts inside sys_write and runs into classify, which follows
# it; the addresses come from nm so the layout of the fixture may change.
sw=$(mips-linux-gnu-nm -n "$EXE" | awk '$3 == "sys_write" {print $1}')
cl=$(mips-linux-gnu-nm -n "$EXE" | awk '$3 == "classify" {print $1}')
lo=$(printf '%x' $((0x$sw + 16)))
hi=$(printf '%x' $((0x$cl + 16)))
run -A "$lo" "$hi" "$EXE"
mips-linux-gnu-objdump -d -z --start-address=0x$lo --stop-address=0x$hi "$EXE" | olines > want
klines < out > got
same "-A lists up to, not including, the end" want got
awk -F'\t' '/:$/ {print NR ": " $2}' out > got
printf '1: sys_write:\n%d: classify:\n' $(((0x$cl - 0x$lo) / 4 + 2)) > want
same "-A headings: the procedure holding the start, then each start" want got
run -A 400000 400100 "$EXE"; expect "-A outside the section" 1 'Address specified with -A is outside section range\n'

# ---- -s, -d, -h ------------------------------------------------------------------------
run -s .data "$EXE"
if grep -q ':$' out; then fail "-s .data has no headings"; else pass; fi
# kestin reads every word at the MIPS IV level; so does objdump with -m mips:8000.
mips-linux-gnu-objdump -D -z -m mips:8000 -j .data "$EXE" | olines > want
klines < out > got
same "-s .data" want got
run -d "$EXE"
mips-linux-gnu-objdump -d -z -j .text "$EXE" | olines | cut -d' ' -f3- > want
awk -F'\t' '/^\t/ && !/:$/ {t = $2; for (i = 3; i <= NF; i++) t = t "\t" $i; print t}' out | norm > got
same "-d: text without address or word" want got
if grep -qv -e '^	' -e '^[a-z_]*:$' out; then fail "-d lines begin with a tab"; else pass; fi
run -h "$EXE"
mips-linux-gnu-objdump -d -z -M gpr-names=numeric -j .text "$EXE" | olines > want
klines < out > got
same "-h: register numbers" want got

# ---- Archives ---------------------------------------------------------------------------
for ar in libfx.a libfx_ecoff.a; do
  run "$FX/$ar"
  mips-linux-gnu-ar t "$FX/$ar" | grep -v '^__________E' | sed 's|/$||' > want
  awk 'p && /^[^ \t].*:$/ {sub(/:$/, ""); print} {p = ($0 == "")}' out > got
  same "$ar: every member headed" want got
  for m in $(cat want); do mips-linux-gnu-objdump -d -z -j .text "$FX/$m"; done | olines > want.lines
  klines < out > got.lines
  same "$ar: every member listed" want.lines got.lines
done

# ---- Byte order from each object ----------------------------------------------------------
for o in fx1_le.o fx2_le.o static_le_exe; do
  mips-linux-gnu-objdump -d -z -j .text "$FX/$o" | olines > want
  "$K" "$FX/$o" | klines > got
  same "$o" want got
done

# ---- Relocations name external operands ------------------------------------------------------
mips-linux-gnu-readelf -rW "$FX/fx1.o" |
  awk '/^Relocation section/ {s = ($3 ~ /\.rel\.text/)} s && $3 == "R_MIPS_26" && $5 !~ /^\./ {print $1, $5}' > want
"$K" "$FX/fx1.o" > out
ok=1
while read -r off sym; do
  a=$(printf '0x%x' "0x${off#0x}")
  s=${sym#<}; s=${s%>}
  grep -q "^  $a:.*<$s>\$" out || { ok=0; echo "  no <$s> at $a"; }
done < want
if [ -s want ] && [ $ok = 1 ]; then pass; else fail "jal operands named after their relocation"; fi

# ---- Line numbers and source (a COFF object with symbolic tables) -----------------------------
$MKCOFF lines.o
$MKCOFF lines_le.o le
$MKCOFF lines_ovfl.o ovfl
T=$(printf '\t')
cat > want <<EOF
${T}alpha:
  [lines.c:  12] 0x0:${T}3c040000${T}lui${T}a0,0x0
  [lines.c:  13] 0x4:${T}8c880000${T}lw${T}t0,0(a0)
  [lines.c:  13] 0x8:${T}0c000000${T}jal${T}0 <gamma>
  [lines.c:  14] 0xc:${T}00000000${T}nop
${T}beta:
  [lines.c:  20] 0x10:${T}27bdfff8${T}addiu${T}sp,sp,-8
  [lines.c:  21] 0x14:${T}1000fffa${T}b${T}0 <alpha>
  [lines.c:  22] 0x18:${T}03e00008${T}jr${T}ra
  [lines.c:  22] 0x1c:${T}27bd0008${T}addiu${T}sp,sp,8
EOF
run lines.o; expect "COFF object: status" 0 ''; same "COFF object with line numbers" want out
run lines_le.o; expect "little-endian COFF: status" 0 ''; same "little-endian COFF object" want out
run lines_ovfl.o; expect "overflowed relocation count: status" 0 ''; same "relocation count from the first entry" want out

for i in $(seq 1 30); do echo "text of line $i"; done > lines.c
cat > want <<EOF
${T}alpha:
File 'lines.c':
Skipping source listing to line 2...
3: text of line 3
4: text of line 4
5: text of line 5
6: text of line 6
7: text of line 7
8: text of line 8
9: text of line 9
10: text of line 10
11: text of line 11
12: text of line 12
  [lines.c:  12] 0x0:${T}3c040000${T}lui${T}a0,0x0
13: text of line 13
  [lines.c:  13] 0x4:${T}8c880000${T}lw${T}t0,0(a0)
  [lines.c:  13] 0x8:${T}0c000000${T}jal${T}0 <gamma>
14: text of line 14
  [lines.c:  14] 0xc:${T}00000000${T}nop
${T}beta:
15: text of line 15
16: text of line 16
17: text of line 17
18: text of line 18
19: text of line 19
20: text of line 20
  [lines.c:  20] 0x10:${T}27bdfff8${T}addiu${T}sp,sp,-8
21: text of line 21
  [lines.c:  21] 0x14:${T}1000fffa${T}b${T}0 <alpha>
22: text of line 22
  [lines.c:  22] 0x18:${T}03e00008${T}jr${T}ra
  [lines.c:  22] 0x1c:${T}27bd0008${T}addiu${T}sp,sp,8
EOF
run -S lines.o; expect "-S: status" 0 ''; same "-S interleaves the source" want out
mkdir -p srcdir elsewhere && mv lines.c srcdir/
(cd elsewhere && "$K" -S -I../srcdir ../lines.o > ../out 2> ../err); st=$?
expect "-S -I: status" 0 ''; same "-S finds the source through -I, named as the table names it" want out
(cd elsewhere && "$K" -S ../lines.o > ../out 2> ../err); st=$?
"$K" lines.o > want
expect "-S without the source: status" 0 ''; same "-S without the source lists as without -S" want out
head -13 srcdir/lines.c > lines.c
run -S lines.o
expect "-S short source" 0 'lines.c: 14: Cannot access line\n'
if grep -q '^14: ' out || ! grep -q '\[lines.c:  22\] 0x1c:' out; then fail "-S stops the source, not the listing"; else pass; fi
rm -f lines.c

# ---- Damaged inputs: reported, status 1, never a crash --------------------------------------------
truncate_at() {  # truncate_at FILE LENGTH -> cut.bin
  head -c "$2" "$1" > cut.bin
}
for f in "$FX/fx1.o" "$FX/static_exe" "$FX/static.coff" "$FX/libfx.a" "$FX/libfx_ecoff.a" lines.o; do
  size=$(stat -c %s "$f")
  for len in 0 3 19 20 60 100 300 $((size / 3)) $((size / 2)) $((size - 200)) $((size - 9)) $((size - 1)); do
    [ "$len" -ge 0 ] && [ "$len" -lt "$size" ] || continue
    truncate_at "$f" "$len"
    run cut.bin
    if [ "$st" = 1 ] && [ "$(cat err)" = "kestin: Error: cannot open cut.bin" ]; then pass
    else fail "$(basename "$f") cut to $len bytes: status $st, $(head -c 200 err)"; fi
  done
done
# A symbolic table whose local symbols lie past the end of the file.
cp lines.o bad.o
symptr=$(od -An -tu1 -j8 -N4 lines.o | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
printf '\177\377\377\000' | dd of=bad.o bs=1 seek=$((symptr + 36)) conv=notrunc 2>/dev/null
run bad.o
if [ "$st" = 1 ] && [ "$(cat err)" = "kestin: Error: cannot open bad.o" ]; then pass; else fail "table past the end: status $st"; fi

# ---- Sizes and counts the file cannot back ---------------------------------------------------
# lines.o is big-endian: its first section header follows the optional header.
opthdr=$(od -An -tu1 -j16 -N2 lines.o | awk '{print $1 * 256 + $2}')
sh1=$((20 + opthdr))
symptr=$(od -An -tu1 -j8 -N4 lines.o | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
# A section flagged BSS with a file pointer and a 1 GB size has no words to list.
cp lines.o bssbig.o
printf '\100\000\000\000' | dd of=bssbig.o bs=1 seek=$((sh1 + 16)) conv=notrunc 2>/dev/null
printf '\000\000\000\200' | dd of=bssbig.o bs=1 seek=$((sh1 + 36)) conv=notrunc 2>/dev/null
timeout 20 "$K" bssbig.o > out 2> err; st=$?
if [ "$st" = 0 ] && ! grep -q '0x' out; then pass; else fail "BSS-flagged 1 GB section: status $st, $(grep -c . out) lines"; fi
# A text whose size runs past the end of the file lists only the words it holds.
cp lines.o textbig.o
printf '\100\000\000\000' | dd of=textbig.o bs=1 seek=$((sh1 + 16)) conv=notrunc 2>/dev/null
timeout 20 "$K" textbig.o > out 2> err; st=$?
size=$(stat -c %s textbig.o)
scnptr=$(od -An -tu1 -j$((sh1 + 20)) -N4 textbig.o | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
n=$(klines < out | wc -l)
if [ "$st" = 0 ] || [ "$st" = 1 ]; then
  if [ "$n" -le $(((size - scnptr) / 4)) ]; then pass; else fail "oversized text: $n words listed"; fi
else fail "oversized text: status $st"; fi
# Symbolic headers claiming 671,088,648 line entries or a 1.8 GB external
# string table in a small file: refused before anything is allocated.
cp lines.o manylines.o
printf '\050\000\000\010' | dd of=manylines.o bs=1 seek=$((symptr + 4)) conv=notrunc 2>/dev/null
run manylines.o; expect "line count beyond the packed lines" 1 'kestin: Error: cannot open manylines.o\n'
cp lines.o bigext.o
printf '\153\000\000\000' | dd of=bigext.o bs=1 seek=$((symptr + 64)) conv=notrunc 2>/dev/null
run bigext.o; expect "external strings beyond the file" 1 'kestin: Error: cannot open bigext.o\n'

# ---- Objects of another machine are no objects ---------------------------------------------
# An i386 object from the host compiler where it can make one, else a MIPS
# object whose machine field says i386; and a big-endian one claiming m68k.
echo 'int f(int x) { return x + 1; }' > x32.c
if ! gcc -m32 -c x32.c -o x32.o 2> /dev/null; then
  cp "$FX/fx1_le.o" x32.o && "$ELFPATCH" x32.o set-machine 3
fi
if readelf -h x32.o | grep -q 'Machine:.*80386'; then pass; else fail "x32.o is no i386 object"; fi
run x32.o; expect "i386 object" 1 'kestin: Error: cannot open x32.o\n'
cp "$FX/fx1.o" m68k.o && "$ELFPATCH" m68k.o set-machine 4
run m68k.o; expect "m68k-tagged object" 1 'kestin: Error: cannot open m68k.o\n'

# ---- An object without .mdebug: relocations still name their globals ------------------------
# gcc -O2 puts main into .text.startup; its jal to helper is named as
# objdump -r names the relocation.
cp "$FX/fx1_O2.o" o2.o
mips-linux-gnu-readelf -rW o2.o |
  awk '/^Relocation section/ {s = ($3 ~ /\.rel\.text\.startup/)} s && $3 == "R_MIPS_26" {print $1, $5}' > want
"$K" -s .text.st o2.o > out
ok=1
while read -r off sym; do
  a=$(printf '0x%x' "0x${off#0x}")
  grep -q "^  $a:.*<$sym>\$" out || { ok=0; echo "  no <$sym> at $a"; }
done < want
if [ -s want ] && [ $ok = 1 ]; then pass; else fail "jal operands named in an object without .mdebug"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
