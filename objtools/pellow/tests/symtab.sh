#!/usr/bin/env bash
# pellow's symbolic-table listings (-i -F -P -R) against a test-only reader
# of the tables' bytes; symbols (-t) against nm and objdump -t; strings (-c);
# line numbers (-l, -z) against objdump -d -l; the archive index (-g)
# against nm -s and ar tvO; .lib entries (-L) and gp tables (-G) written here.
#
# usage: symtab.sh PELLOW MKCOFF FIXTURE_DIR
set -u
P=$1
MKCOFF=$2
FX=$3
HERE=$(dirname "$0")
. "$HERE/lib.sh"
export TZ=UTC
E='pellow: Error: '
"$MKCOFF" m.o
"$MKCOFF" m_le.o le

# ---- -i, -F, -P, -R ---------------------------------------------------------------
# where FILE: "le hdr H" for the symbolic header of FILE.
where() {
  local f=$1 le=0
  if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    [ "$(u8 "$f" 5)" = 1 ] && le=1
    local md; read -r _ md _ < <(sect "$f" .mdebug)
    local n; n=$(mips-linux-gnu-readelf -SW "$f" | sed -E 's/^ *\[ *[0-9]+\] *//' | awk 'NF >= 9 && $(NF-3) ~ /A/' | wc -l)
    echo $le $((0x$md)) $(( (20 + 56 + 40 * n + 15) / 16 * 16 ))
  else
    [ "$(u8 "$f" 0)" = $((0x62)) ] && [ "$(u8 "$f" 1)" = 1 ] && le=1
    echo $le $([ $le = 1 ] && le32 "$f" 8 || be32 "$f" 8) 0
  fi
}
for f in "$FX/fx1.o" "$FX/fx1_le.o" "$FX/joined_r.o" "$FX/static_exe" m.o m_le.o; do
  read -r le hdr H < <(where "$f")
  for w in i F P R; do
    od -An -tu1 -v "$f" | awk -f "$HERE/mdebug.awk" -v le=$le -v hdr=$hdr -v H=$H -v what=$w -v name="$f" > want
    "$P" -p -$w "$f" > got
    same "-$w $f against the table bytes" want got
  done
done
[ "$(grep -c '^  ' <("$P" -p -F "$FX/joined_r.o"))" = 4 ] && pass || fail "joined_r.o has two files"
# -i, -F, -P and -R name the object plainly, even with -u.
run -u -p -i -F m.o; [ "$(grep -c '^m.o:$' out)" = 2 ] && pass || fail "-u leaves the name plain"

# ---- -t: values as nm gives them; st, sc, index and value as objdump -t ------------------
tsyms() { sed -nE 's/^\[[0-9]+\]\t (.*)0x([0-9a-f]{8})  .*$/\1 \2/p' | sed -E 's/ +([0-9a-f]{8})$/ \1/'; }
for f in "$FX/fx1.o" "$FX/fx1_le.o" "$FX/joined_r.o" "$FX/static_exe"; do
  "$P" -p -t "$f" | tsyms | sort -u > got
  mips-linux-gnu-nm "$f" | awk 'NF == 3 && $2 ~ /[TtDdBbGgSsRr]/ {print $3, $1}' | sort -u > want
  comm -23 want got > missing
  [ -s want ] && [ ! -s missing ] && pass || { fail "-t $f: nm symbols missing"; head -5 missing; }
  "$P" -p -t -v "$f" | tsyms | sort -u > got_v
  comm -23 want got_v > missing
  [ ! -s missing ] && pass || fail "-t -v $f: nm symbols missing"
done
for f in "$FX/static.coff" m.o m_le.o; do
  objdump -t "$f" | sed -nE 's/^\[ *[0-9]+\] [el] ([0-9a-f]+) st ([0-9a-f]+) sc ([0-9a-f]+) indx ([0-9a-f]+) +(.*)$/\5 \1 \2 \3 \4/p' |
  objdump -t "$f" | sed -nE 's/^\[ *[0-9]+\] [el] ([0-9a-f]+) st ([0-9a-f]+) sc ([0-9a-f]+) indx ([0-9a-f]+) +(.*)$/\5 \1 \2 \3 \4/p' |
    sed -E 's/ 0+([0-9a-f])/ \1/g' | sort > want
  "$P" -p -t "$f" | sed -nE 's/^\[[0-9]+\]\t (.*)0x([0-9a-f]{8})    0x([0-9a-f]+)     0x([0-9a-f]+)      0x([0-9a-f]+)$/\1 \2 \4 \3 \5/p' |
    sed -E 's/ +([0-9a-f]{8}) / \1 /; s/ 0+([0-9a-f])/ \1/g' | sort > got
  same "-t $f against objdump -t" want got
done
"$P" -p -t m.o | tail -n +2 > a; "$P" -p -t m_le.o | tail -n +2 > b; same "-t: both byte orders alike" a b
run -p -t -v m.o
grep -q $'^\\[1\\]\t alpha     0x00000000   Text       Proc      ' out && pass || fail "-t -v names and type text"
# The externals follow the locals.
[ "$(sed -n 's/^\[\([0-9]*\)\]\t gamma .*/\1/p' out)" = 7 ] && pass || fail "externals after the locals"

# ---- -c: the local strings at their offsets -------------------------------------------
for f in m.o "$FX/fx1.o" "$FX/fx1_le.o"; do
  read -r le hdr H < <(where "$f")
  if [ $le = 1 ]; then n=$(le32 "$f" $((hdr + 56))); o=$(le32 "$f" $((hdr + 60)));
  else n=$(be32 "$f" $((hdr + 56))); o=$(be32 "$f" $((hdr + 60))); fi
  dd if="$f" bs=1 skip=$o count=$n status=none | od -An -tu1 -v | awk '
    {for (i = 1; i <= NF; i++) {c = $i; if (c == 0) {if (!nul) printf "\n"; nul = 1} else {if (nul) printf "\t[%d]\t    ", k; printf "%c", c; nul = 0}; k++}}
    BEGIN {nul = 1} END {printf "\n"}' > body
  { echo "$f:"; cat body; } > want
  "$P" -p -c "$f" > got
  same "-c $f against the string bytes" want got
done

# ---- -l and -z on the writer's object (lines 12 13 13 14 and 20 21 22 22) ------------------
objdump -d -l m.o | awk '/^lines\.c:/ {split($0, a, ":"); l = a[2]; next} /^ +[0-9a-f]+:\t/ {print l}' > lines
i=0; want=''
while read -r l; do (( i % 3 == 0 )) && want+='\n'; want+=$(printf '\t%4d. %4d' $i $l); i=$((i + 1)); done < lines
run -p -l m.o; same_text "-l against objdump -d -l" "m.o:\n\n\n Lines for file lines.c:$want\n" out
run -p -l -n lines.c m.o; same_text "-l -n lines.c" "m.o:\n\n\n Lines for file lines.c:$want\n" out
run -p -l -n nosuch.c m.o; expect_err "-l -n nosuch.c" "${E}section nosuch.c not in file m.o\n"
same_text "-l -n nosuch.c heading" "m.o:\n\n\n" out
run -p -z alpha m.o; same_text "-z alpha" "m.o:\n\nalpha:\n\t      12\n\t       12\n\t       13\n\t       14\n\n" out
run -p -zbeta,21 m.o; same_text "-zbeta,21" "m.o:\n\nbeta:\n\t      21\n\n" out
run -p -zalpha,12 +z13 m.o; same_text "-zalpha,12 +z13" "m.o:\n\nalpha:\n\t      12\n\t      13\n\n" out
run -p -z nosuch -f m.o
expect_err "-z nosuch warns" 'pellow: Warning: no function "nosuch" in symbol table\n\n'
grep -q 'FILE HEADER' < <("$P" -z nosuch -f m.o 2>/dev/null) && pass || fail "-z nosuch keeps the object"
run -p -zbeta,30 m.o; expect_err "-z past the last line" 'pellow: Warning: \t no line number >=    30\n'
run "$FX/fx1.o" -z; expect_err "-z without a name" "${E}usage:  pellow [flags] [-z _\bf_\bc_\bn_\bn_\ba_\bm_\be [number] | -z_\bf_\bc_\bn_\bn_\ba_\bm_\be[,number]] file ... \n"

# ---- -g: the archive index ----------------------------------------------------------------
rm -f le_ecoff.a; ar --target=ecoff-littlemips rcs le_ecoff.a "$FX/fx1_le.o" "$FX/fx2_le.o"
check_g() {  # ARCHIVE TARGET
  local a=$1 t=$2
  # The index member's contents: n, n slots, string size, strings.
  local order; order=$(dd if="$a" bs=1 skip=$((8 + 11)) count=1 status=none)
  local size; size=$(dd if="$a" bs=1 skip=$((8 + 48)) count=10 status=none | tr -d ' ')
  dd if="$a" bs=1 skip=68 count=$size status=none | od -An -tu1 -v | awk -v le=$([ "$order" = B ] && echo 0 || echo 1) '
    function w(o) {return le ? b[o] + 256 * b[o+1] + 65536 * b[o+2] + 16777216 * b[o+3] : 16777216 * b[o] + 65536 * b[o+1] + 256 * b[o+2] + b[o+3]}
    {for (i = 1; i <= NF; i++) b[nb++] = $i}
    END {n = w(0); s0 = 4 + 8 * n + 4
      for (i = 0; i < n; i++) {x = w(4 + 8 * i); off = w(8 + 8 * i); if (!off) continue
        nm = ""; for (k = s0 + x; b[k] != 0; k++) nm = nm sprintf("%c", b[k]); print i, nm, off}}' > slots
  # nm -s: name to member; ar tvO: member to its contents offset (header + 60).
  nm --target=$t -s "$a" 2> /dev/null | sed -n 's/^\(.*\) in \(.*\)$/\1 \2/p' | sort > nmidx
  TZ=UTC ar --target=$t tvO "$a" | awk '{print $8, ("0x" substr($9, 3)) + 0}' > offs
  while read -r s nm off; do
    local mem; mem=$(awk -v n="$nm" '$1 == n {print $2}' nmidx)
    local moff; moff=$(awk -v m="$mem" '$1 == m {print $2}' offs)
    [ "$((moff - 60))" = "$off" ] || echo "slot $s $nm: $off, member $mem at $moff"
  done < slots > bad
  [ -s slots ] && [ ! -s bad ] && [ "$(wc -l < slots)" = "$(wc -l < nmidx)" ] && pass || { fail "-g $a: index against nm -s and ar tvO"; head -3 bad; }
  local sexw; [ "$order" = B ] && sexw='big endian' || sexw='little endian'
  local mw; [ "$(dd if="$a" bs=1 skip=$((8 + 13)) count=1 status=none)" = B ] && mw='big endian' || mw='little endian'
  { printf '%s:\n\tthe sex of the archive hash table is %s,\n\tthe target sex of the archive members is %s,\n\tthe symdef file is up to date\n\nindex   name           offset\n\n' "$a" "$sexw" "$mw"
    while read -r s nm off; do printf '[%3d]   %-10s %10d\n' $s "$nm" $off; done < slots; } > want
  "$P" -p -g "$a" > got
  same "-g $a" want got
}
check_g "$FX/libfx_ecoff.a" ecoff-bigmips
check_g le_ecoff.a ecoff-littlemips
cp "$FX/libfx_ecoff.a" ood.a; printf 'X' | dd of=ood.a bs=1 seek=$((8 + 14)) conv=notrunc status=none
run -p -g ood.a; grep -q $'^\tthe symdef file is out of date$' out && pass || fail "out of date"
run -p -g "$FX/libfx.a"; same_text "-g on a GNU archive: the heading" "$FX/libfx.a:\n" out
run -p -g m.o; same_text "-g on an object: nothing" "" out
# An index of 7 slots, 3 used (0, 4 and 6), written here.
{ printf '!<arch>\n'
  body=$(printf '%08x' 7; for s in 0 1 2 3 4 5 6; do case $s in 0) printf '%08x%08x' 0 100;; 4) printf '%08x%08x' 4 200;; 6) printf '%08x%08x' 8 300;; *) printf '%08x%08x' 0 0;; esac; done
         printf '%08x' 12; printf 'one\0two\0six\0' | od -An -tx1 -v | tr -d ' \n')
  printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' '__________EBEB_' 0 0 0 644 $(( ${#body} / 2 ))
  echo "$body" | xxd -r -p
  cat /dev/null; } > seven.a
printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' 'm.o/' 0 0 0 644 $(stat -c %s m.o) >> seven.a; cat m.o >> seven.a
run -p -g seven.a
same_text "index of 7 slots, 3 used" "seven.a:\n\tthe sex of the archive hash table is big endian,\n\tthe target sex of the archive members is big endian,\n\tthe symdef file is up to date\n\nindex   name           offset\n\n[  0]   one               100\n[  4]   two               200\n[  6]   six               300\n" out
# A slot count beyond the member: the read message, the archive dropped.
cp seven.a big.a; printf '\x40' | dd of=big.a bs=1 seek=68 conv=notrunc status=none
run -p -g -f big.a; expect_err "index count past the member" "${E}cannot read archive symbol table\n"

# ---- -L and -G on objects written here --------------------------------------------------
lib_entry() {  # PATH WORDS tsize dsize bsize text data bss
  local path=$1 len=$2; shift 2
  printf '%08x%08x' "$len" 8
  for v in "$@"; do printf '%08x' "$v"; done
  printf '%s' "$path" | od -An -tx1 -v | tr -d ' \n'
  local pad=$(( len * 4 - 32 - ${#path} )) k; for ((k = 0; k < pad; k++)); do printf '00'; done
}
{ lib_entry /usr/lib/libc_s 14 4096 512 64 0x20000000 0x20400000 0x20400200
  lib_entry /usr/lib/a_rather_long_library_name_s 18 100 200 300 0x1000 0x2000 0x3000; } | xxd -r -p > lib.bin
objcopy -O ecoff-bigmips -R .MIPS.abiflags -R .reginfo -R .pdr -R .gnu.attributes --add-section .lib=lib.bin "$FX/static_exe" withlib.coff 2> /dev/null
run -p -L withlib.coff
same_text "-L two entries" "withlib.coff:\n  /usr/lib/libc_s        4096    512     64 0x20000000 0x20400000 0x20400200\n  /usr/lib/a_rather_long_library_name_s    100    200    300 0x00001000 0x00002000 0x00003000\n" out
run -p -L m.o; same_text "-L without .lib" "m.o:\n" out
# An entry whose path offset is below its head: the read message.
{ lib_entry /x 10 1 2 3 4 5 6; } | xxd -r -p > badlib.bin; printf '\0\0\0\4' | dd of=badlib.bin bs=1 seek=4 conv=notrunc status=none
objcopy -O ecoff-bigmips -R .MIPS.abiflags -R .reginfo -R .pdr -R .gnu.attributes --add-section .lib=badlib.bin "$FX/static_exe" badlib.coff 2> /dev/null
run -p -L badlib.coff; expect_err "-L damaged entry" "${E}cannot FREAD .lib section for badlib.coff\n"
# gp tables: .text with none, .data with 4 entries appended to a copy.
cp m.o gp.o; size=$(stat -c %s gp.o)
printf '00000008000000000000000000000000000000040000000800000008000000100' | head -c 64 | xxd -r -p >> gp.o
patch() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 >> 24)) $((($3 >> 16) & 255)) $((($3 >> 8) & 255)) $(($3 & 255)))" | dd of="$1" bs=1 seek="$2" count=$4 conv=notrunc status=none; }
patch gp.o $((20 + 56 + 40 + 28)) $size 4                       # .data lnnoptr
printf '\x00\x04' | dd of=gp.o bs=1 seek=$((20 + 56 + 40 + 34)) conv=notrunc status=none   # .data nlnno
run -p -G gp.o
same_text "-G" "gp.o:\n\n.text:\n\n.data:\n\tCompiled with -G 8\n\n\t-G\tsection size\n\t0\t0\n\t4\t8\n\t8\t16\n\n\n" out
run -p -G -n .nodata gp.o; expect_err "-G -n missing" "${E}section: .nodata not in file: gp.o\n"

finish
