#!/bin/bash
# fdecheck against GNU ld's programs of fx.cpp: clean ones pass in both
# byte orders (and the C and C++ libraries of the cross tool chain, which
# have no .symtab); copies with one field of .eh_frame or .eh_frame_hdr
# changed (places found by readelf, new values worked out here) are each
# refused with the finding that names the change.
set -u
fdecheck=$1 src=$2
fail=0
bad() { echo "FAIL $*"; fail=1; }
F="-march=mips1 -mfp32 -mno-abicalls -fno-pic"

for order in eb el; do
  [ $order = eb ] && p=mips-linux-gnu r=/usr/mips-linux-gnu || p=mipsel-linux-gnu r=/usr/mipsel-linux-gnu
  $p-g++ -O2 $F "$src" -no-pie -o fx.$order 2> /dev/null || exit 1
  "$fdecheck" --require fx.$order > out.txt || { bad "$order: GNU ld's program"; cat out.txt; }
  grep -qx "fx.$order: ok 3 FDEs, 2 LSDAs" out.txt || { bad "$order: counts"; cat out.txt; }
  "$fdecheck" $r/lib/libc.so.6 $r/lib/libgcc_s.so.1 > out.txt || { bad "$order: the C library"; head -3 out.txt; }
done
"$fdecheck" --require /dev/null > out.txt; [ $? = 2 ] || bad "an empty file: status"
printf '\177ELF\001\002\001' > short.bin
"$fdecheck" short.bin > out.txt; [ $? = 2 ] || bad "a cut ELF header: status"

# The places the damage goes, from readelf (big-endian program).
P=mips-linux-gnu-
sec() { ${P}readelf -SW fx.eb | awk -v n="$1" '$2 == n { print $4, $5, $6 }'; }
read -r eh_addr eh_off eh_size <<< "$(sec .eh_frame)"
read -r hdr_addr hdr_off hdr_size <<< "$(sec .eh_frame_hdr)"
sym() { ${P}readelf -sW fx.eb | awk -v n="$1" '$8 == n && $4 == "FUNC" { print $2, $3; exit }'; }
read -r mid_addr mid_size <<< "$(sym _Z3midi)"
# FDE record offsets by the code they start at.
fde_of() { ${P}readelf --debug-dump=frames fx.eb | awk -v a="$1" '/ FDE / { split($6, s, "[=.]"); if (s[2] == a) print $1 }'; }
mid_fde=$(fde_of "$mid_addr")
cie_off=$(${P}readelf --debug-dump=frames fx.eb | awk '/ CIE$/ { print $1; exit }')
[ -n "$eh_off" ] && [ -n "$hdr_off" ] && [ -n "$mid_fde" ] && [ -n "$mid_size" ] || { bad "readelf gave no places"; exit 1; }
at() { echo $((0x$eh_off + 0x$1 + $2)); }        # file offset of byte $2 of the record at $1
# A 32-bit big-endian word at a file offset: read, or written with a value.
rd() { od -An -tx1 -j "$2" -N4 "$1" | tr -d ' \n'; }
wr() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 >> 24 & 255)) $(($3 >> 16 & 255)) $(($3 >> 8 & 255)) $(($3 & 255)))" |
       dd of="$1" bs=1 seek="$2" conv=notrunc 2> /dev/null; }

damage() {  # tag, expected finding (a pattern), then edits as "offset value" pairs
  local tag=$1 want=$2
  shift 2
  cp fx.eb dmg
  while [ $# -gt 0 ]; do wr dmg "$1" "$2"; shift 2; done
  "$fdecheck" --require dmg > out.txt
  local st=$?
  [ $st = 1 ] || bad "$tag: status $st"
  grep -q -- "$want" out.txt || { bad "$tag: want '$want'"; cat out.txt; }
}

range=$(at "$mid_fde" 12) start=$(at "$mid_fde" 8)
r=$((0x$(rd fx.eb $range)))
s=$((0x$(rd fx.eb $start)))
mid_end=$((0x$mid_addr + mid_size))
damage "FDE two words short" "ends before its procedure does" $range $((r - 8))
damage "FDE short of its delay slot" "ends between .* and its delay slot" $range $((r - 4))
damage "FDE past its procedure" "runs into the next procedure" $range $((r + 0x100))
damage "FDE a word late" "starts at $(printf '0x%x' $((0x$mid_addr + 4))), no procedure" $start $((s + 4)) $range $((r - 4))
damage "FDE outside the code" "outside every executable section" $start $((s + 0x01000000))
# The LSDA pointer made relative to its field, and 0 there: it names itself.
lsda_field=$(( $(at "$mid_fde" 17) ))
cie_aug=$(${P}readelf --debug-dump=frames fx.eb | awk '/ CIE$/ { c = $1 } /Augmentation: +"zPLR"/ { print c; exit }')
[ -n "$cie_aug" ] || bad "no zPLR CIE"
# The CIE's augmentation data: "zPLR" at byte 9, code, data alignment and
# return column (3 bytes), its length, P's encoding and pointer, then L's.
l_at=$(( $(at "$cie_aug" 9) + 5 + 3 + 1 + 5 ))
lword=$((0x$(rd fx.eb $l_at)))
damage "LSDA pointer naming itself" "names an LSDA at $(printf '0x%x' $((0x$eh_addr + 0x$mid_fde + 17)))" \
  $l_at $(( (lword & 0x00ffffff) | 0x1b000000 )) $lsda_field 0
# The search table: two entries swapped, one left out, one naming a CIE.
e0=$((0x$hdr_off + 12))
a0=$((0x$(rd fx.eb $e0))) b0=$((0x$(rd fx.eb $((e0 + 4))))) a1=$((0x$(rd fx.eb $((e0 + 8))))) b1=$((0x$(rd fx.eb $((e0 + 12)))))
damage "search table out of order" "entry 1 .* does not follow entry 0" $e0 $a1 $((e0 + 4)) $b1 $((e0 + 8)) $a0 $((e0 + 12)) $b0
n=$((0x$(rd fx.eb $((0x$hdr_off + 8)))))
damage "search table short" "counts $((n - 1)) FDEs, .eh_frame holds $n" $((0x$hdr_off + 8)) $((n - 1))
damage "search table naming a CIE" "entry 0 .* names $(printf '0x%x' $((0x$eh_addr + 0x$cie_off))), no FDE" \
  $((e0 + 4)) $(( (0x$eh_addr + 0x$cie_off - 0x$hdr_addr) & 0xffffffff ))
# A record whose length passes the section's end.
damage "record past the end" "runs past the section" $((0x$eh_off + 0x$mid_fde)) 0x7ffffff0

[ $fail = 0 ] && echo "fdecheck right"
exit $fail
