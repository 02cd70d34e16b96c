#!/usr/bin/env bash
# pellow's header, section-data and relocation listings against the GNU
# tools (objdump, readelf, ar) and against header bytes this script reads
# from the files itself; archives, dropped objects and damaged inputs.
#
# usage: listings.sh PELLOW MKCOFF FIXTURE_DIR
set -u
P=$1
MKCOFF=$2
FX=$3
. "$(dirname "$0")/lib.sh"
T0=$SECONDS; tick() { echo "[$1: $((SECONDS - T0))s]"; }
export TZ=UTC
E='pellow: Error: '
OD=objdump   # binutils-multiarch: reads MIPS COFF

"$MKCOFF" m.o
"$MKCOFF" m_le.o le
"$MKCOFF" m_ovfl.o ovfl
# A COFF executable with a .lib section of two entries (heads of 8 words,
# the path at word 8, NUL-padded to the entry's length).
lib_entry() {  # PATH WORDS tsize dsize bsize text data bss
  local path=$1 len=$2; shift 2
  printf '%08x%08x' "$len" 8
  for v in "$@"; do printf '%08x' "$v"; done
  local p; p=$(printf '%s' "$path" | od -An -tx1 -v | tr -d ' \n')
  printf '%s' "$p"
  local pad=$(( len * 4 - 32 - ${#path} )); for ((k = 0; k < pad; k++)); do printf '00'; done
}
{ lib_entry /usr/lib/libc_s 14 4096 512 64 0x20000000 0x20400000 0x20400200
  lib_entry /usr/lib/a_rather_long_library_name_s 18 100 200 300 0x1000 0x2000 0x3000; } | xxd -r -p > lib.bin
objcopy -O ecoff-bigmips -R .MIPS.abiflags -R .reginfo -R .pdr -R .gnu.attributes \
  --add-section .lib=lib.bin "$FX/static_exe" withlib.coff 2> /dev/null

tick "-f and -o against the header bytes"
# ---- -f and -o against the header bytes -------------------------------------------
flagwords() {  # the -v flag words of a flags value, from the bit rules
  local f=$1 s
  if (( f & 0x80 )); then s=DEC16; elif (( f & 0x100 )); then s=DEC32; else s='NON DEC'; fi
  local pad='\n\t\t\t\t\t\t\t\t  '
  (( f & 1 )) && s+="${pad}RELFLG"; (( f & 2 )) && s+="${pad}EXEC"; (( f & 4 )) && s+="${pad}LNNO"
  (( f & 8 )) && s+="${pad}LSYMS"; (( f & 0x10 )) && s+="${pad}MINMAL"; (( f & 0x20 )) && s+="${pad}UPDATE"
  (( f & 0x40 )) && s+="${pad}SWABD"; (( f & 0x400 )) && s+="${pad}PATCH"
  (( f & 0x3000 )) && s+="${pad}CALL_SHARED"; (( f & 0x2000 )) && s+="${pad}SHARABLE"
  (( f & 0x1000 )) && s+="${pad}NO_PIC"
  printf '%s' "$s"
}
check_headers() {  # FILE ORDER(be|le)
  local f=$1 r16=${2}16 r32=${2}32
  load_bytes "$f"
  local magic nscns timdat symptr nsyms opthdr flags
  magic=$($r16 "$f" 0); nscns=$($r16 "$f" 2); timdat=$($r32 "$f" 4); symptr=$($r32 "$f" 8)
  nsyms=$($r32 "$f" 12); opthdr=$($r16 "$f" 16); flags=$($r16 "$f" 18)
  (( nsyms >= 2147483648 )) && nsyms=$((nsyms - 4294967296))
  run -p -f "$f"
  same_text "-f $f" "$f:\n$(printf '\t0%.6o  %5u  0x%8x  0x%.8x  %10d  0x%.4x  0x%.4x' $magic $nscns $timdat $symptr $nsyms $opthdr $flags)\n\n" out
  run -p -f -v "$f"
  local date; date=$(date -u -d @$timdat '+%b %e %H:%M:%S %Y')
  same_text "-f -v $f" "$f:\n$(printf '0%.6o  %5u  %.20s  0x%.8x  %6d  0x%.4x  ' $magic $nscns "$date" $symptr $nsyms $opthdr)$(flagwords $flags)\n\n" out
  # -o: the stored bytes in 16-bit groups, 12 a line.
  local bytes; bytes=$(od -An -tx1 -v -j 20 -N "$opthdr" "$f" | tr -d ' \n')
  local want='\t' k
  for ((k = 0; k < opthdr / 2; k++)); do
    want+="${bytes:k*4:4}  "; (( (k + 1) % 12 == 0 )) && want+='\n\t'
  done
  run -p -o "$f"; same_text "-o $f" "$f:\n$want\n\n" out
  # -o -v: the fields, in host order.
  local o=20 m vs
  m=$($r16 "$f" $o); vs=$($r16 "$f" $((o + 2)))
  local w=() k2; for ((k2 = 4; k2 < 56; k2 += 4)); do w+=($($r32 "$f" $((o + k2)))); done
  s32() { local v=$1; (( v >= 2147483648 )) && v=$((v - 4294967296)); echo $v; }
  run -p -o -v "$f"
  same_text "-o -v $f" "\n$f:\n$(printf '  %5o 0x%04x %6d %6d %6d 0x%08x 0x%08x 0x%08x 0x%08x' $m $vs $(s32 ${w[0]}) $(s32 ${w[1]}) $(s32 ${w[2]}) ${w[3]} ${w[4]} ${w[5]} ${w[6]})\n$(printf '  0x%08x   0x%08x           0x%08x 0x%08x 0x%08x 0x%08x' ${w[12]} ${w[7]} ${w[8]} ${w[9]} ${w[10]} ${w[11]})\n" out
}
check_headers "$FX/static.coff" be
check_headers m.o be
check_headers m_le.o le
check_headers withlib.coff be
"$P" -p -o m.o | awk 'NR > 1 && NF' | awk '{print NF}' | tr '\n' ' ' > groups
same_text "-o groups: 12, 12, 4" "12 12 4 " groups

tick "-h against objdump -h and the section-header bytes"
# ---- -h against objdump -h and the section-header bytes ------------------------------
# pellow rows as "name size vaddr paddr scnptr"; objdump's as the same.
prows() { awk '/^\t[^ \t]/ && NF == 6 {n=$1; p=$2; v=$3; s=$4; getline; print n, $2, v, p, s}' | sed 's/0x//g'; }
orows() { awk '/^ *[0-9]+ / && NF >= 7 {print substr($2,1,8), $3, $4, $5, $6}'; }

check_h_coff() {  # FILE ORDER
  local f=$1 r16=${2}16 r32=${2}32
  load_bytes "$f"
  "$P" -p -h "$f" | prows > got
  $OD -h "$f" | orows > want
  same "-h $f against objdump" want got
  # Pointers, counts and flags from the section headers, decoded by awk
  # from the bytes (an overflowed count from the first relocation entry).
  od -An -tu1 -v "$f" | awk -v le=$([ "$2" = le ] && echo 1 || echo 0) '
    {for (i = 1; i <= NF; i++) b[n++] = $i}
    function w16(o) {return le ? b[o] + 256 * b[o + 1] : 256 * b[o] + b[o + 1]}
    function w32(o) {return le ? w16(o) + 65536 * w16(o + 2) : 65536 * w16(o) + w16(o + 2)}
    END {
      ns = w16(2); oh = w16(16)
      for (i = 0; i < ns; i++) {
        base = 20 + oh + 40 * i; fl = w32(base + 36); nr = w16(base + 32)
        if (int(fl / 536870912) % 2) nr = w32(w32(base + 24))
        printf "%08x %08x %08x %u %u\n", w32(base + 24), w32(base + 28), fl, nr, w16(base + 34)
      }
    }' > want2
  "$P" -p -h "$f" | awk '/^\t[^ \t]/ && NF == 6 {r=$5; l=$6; getline; print r, l, $1, $3, $4}' | sed 's/0x//g' > got
  same "-h $f pointers, counts, flags" want2 got
}
check_h_coff "$FX/static.coff" be
check_h_coff m.o be
check_h_coff m_le.o le
check_h_coff m_ovfl.o be
check_h_coff withlib.coff be
"$P" -p -h m.o | prows > a; "$P" -p -h m_le.o | prows > b; same "-h: both byte orders alike" a b

# -h -v: the flag words of .text (0x20) and .data (0x40), padded to column 19.
run -p -h -v m.o
same_text "-h -v" "m.o:\n\t.text     0x00000000  0x00000000  0x0000009c  0x000000c4  0x00000000\n\t\t  REG, TEXT          \t  0x00000020         2         0\n\n\t.data     0x00000020  0x00000020  0x000000bc  0x00000000  0x00000000\n\t\t  REG, DATA          \t  0x00000008         0         0\n\n" out
# Flag words of patched copies: file flags 0x2000 and 0x3000, section flags 0x41.
patch16() { forget_bytes; printf "$(printf '\\x%02x\\x%02x' $(($3 >> 8)) $(($3 & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
patch32() { patch16 "$1" "$2" $(($3 >> 16)); patch16 "$1" $(($2 + 2)) $(($3 & 0xffff)); }
cp m.o sh.o; patch16 sh.o 18 0x2000
run -p -f -v sh.o; grep -q 'NON DEC' out && [ "$(grep -o 'CALL_SHARED\|SHARABLE\|NO_PIC' out | tr '\n' ' ')" = "CALL_SHARED SHARABLE " ] && pass || fail "flags 0x2000"
patch16 sh.o 18 0x3000
run -p -f -v sh.o; [ "$(grep -o 'CALL_SHARED\|SHARABLE\|NO_PIC' out | tr '\n' ' ')" = "CALL_SHARED SHARABLE NO_PIC " ] && pass || fail "flags 0x3000"
cp m.o s41.o; patch32 s41.o $((20 + 56 + 36)) 0x41
run -p -h -v -d1 s41.o; grep -q $'^\t\t  DSECT, DATA        \t  0x00000020' out && pass || fail "section flags 0x41"
patch32 s41.o $((20 + 56 + 36)) 0xc0
run -p -h -v -d1 s41.o; grep -q $'^\t\t  REG, DATA          \t' out && pass || fail "DATA and BSS: DATA only"
# An 8-character name prints whole; a longer ELF name is cut to 8.
run -p -h "$FX/static.coff"; grep -q $'^\t\\.comment  0x' out && pass || fail "8-character name"

tick "ELF through the COFF view: -h against readelf -S"
# ---- ELF through the COFF view: -h against readelf -S -----------------------------------
check_h_elf() {  # FILE
  local f=$1
  mips-linux-gnu-readelf -SW "$f" | sed -E 's/^ *\[ *([0-9]+)\] */\1 /' |
    awk '$1 ~ /^[0-9]+$/ && $1 > 0 && NF >= 10' > secs
  # Allocated sections: the flags column (8th field counted from the end
  # backwards: Al Inf Lk Flg) holds an A.
  awk '{flg = $(NF-3); if (flg ~ /A/) print}' secs > alloc
  local nshown; nshown=$(wc -l < alloc)
  local H=$(( (20 + 56 + 40 * nshown + 15) / 16 * 16 ))
  # Entries of the REL tables, by the section their info field names.
  declare -A nrel=()
  local -a w
  while read -r -a w; do
    [ "${w[2]}" = REL ] || continue
    local inf=${w[${#w[@]}-2]}
    nrel[$inf]=$(( ${nrel[$inf]:-0} + 0x${w[5]} / 8 ))
  done < secs
  : > want
  while read -r idx name type addr off size rest; do
    local so=$((0x$off + H))
    [ "$type" = NOBITS ] && so=0
    printf '%s %08x %08x %08x %d\n' "${name:0:8}" $((0x$addr)) $((0x$size)) $so "${nrel[$idx]:-0}" >> want
  done < alloc
  "$P" -p -h "$f" | awk '/^\t[^ \t]/ && NF == 6 {n=$1; v=$3; s=$4; getline; print n, v, $2, s, $3}' |
    sed 's/0x//g' | awk '{printf "%s %s %s %s %d\n", $1, $2, $3, $4, $5}' > got
  same "-h $f against readelf -S" want got
}
for f in fx1.o fx1_le.o joined_r.o static_exe libx.so; do check_h_elf "$FX/$f"; done

tick "-s: contents in file order"
# ---- -s: contents in file order ---------------------------------------------------------
# pellow's dump as "name hex" per section.
pdump() {
  awk 'NR == 1 {next} /^[^\t].*:$/ {if (n != "") print n, h; n = substr($0, 1, length($0) - 1); h = ""; next}
       /^\t/ {gsub(/[\t ]/, ""); h = h $0} END {if (n != "") print n, h}' | awk 'NF == 2'
}
check_s_coff() {
  local f=$1
  "$P" -p -s "$f" | pdump > got
  $OD -s "$f" | awk '/^Contents of section/ {if (n != "") print n, h; n = substr($4, 1, 8); sub(/:$/, "", n); h = ""; next}
    /^ [0-9a-f]+ / {sub(/^ [0-9a-f]+ /, ""); h = h toupper(substr($0, 1, 35))} END {if (n != "") print n, h}' |
    sed 's/ //2g' | awk 'NF == 2' > want
  # objdump leaves out sections without contents; so does the comparison.
  awk 'NR == FNR {w[$1] = 1; next} $1 in w' want got > got2
  same "-s $f against objdump -s" want got2
}
check_s_coff "$FX/static.coff"
check_s_coff m.o
check_s_coff m_le.o
check_s_coff withlib.coff
check_s_elf() {
  local f=$1
  "$P" -p -s "$f" | pdump > got
  : > want
  mips-linux-gnu-readelf -SW "$f" | sed -E 's/^ *\[ *[0-9]+\] *//' |
    awk '$2 != "NOBITS" && NF >= 9 && $(NF-3) ~ /A/ {print $1, $4, $5}' |
    while read -r name off size; do
      (( 0x$size > 0 )) || continue
      printf '%s %s\n' "${name:0:8}" "$(od -An -tx1 -v -j $((0x$off)) -N $((0x$size)) "$f" | tr -d ' \n' | tr a-f A-F)"
    done > want
  awk 'NR == FNR {w[$1] = 1; next} $1 in w' want got > got2
  same "-s $f against the section bytes" want got2
}
for f in fx1.o fx1_le.o static_exe libx.so; do check_s_elf "$FX/$f"; done
# A section without contents: its heading and an empty line.
run -p -s -n .bss "$FX/static.coff"; same_text "-s .bss" "$FX/static.coff:\n\n.bss:\n\n\n" out
# 30- and 5-byte sections.
cat > small.s <<'A'
	.section .s30,"a"
	.byte 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29
	.section .s5,"a"
	.byte 1,2,3,4,5
	.section .sdata_extra,"aw"
	.word ext_sym
	.text
	nop
A
mips-linux-gnu-as -o small.o small.s
run -p -s -n .s30 small.o
same_text "30-byte dump" "small.o:\n\n.s30:\n\t0001  0203  0405  0607  0809  0A0B  0C0D  0E0F  1011  1213  1415  1617  \n\t1819  1A1B  1C1D  \n\n" out
run -p -s -n .s5 small.o; same_text "5-byte dump" "small.o:\n\n.s5:\n\t0102  0304  05\n\n" out
run -p -s -n .s4 small.o; expect_err "-s -n missing" "${E}section: .s4 not in file: small.o\n"

tick "-r against objdump -r and readelf -r"
# ---- -r against objdump -r and readelf -r -----------------------------------------------
R_SN=(x .text .rdata .data .sdata .sbss .bss .init .lit8 .lit4)
prel() {  # pellow -r -v as "section offset type target"
  awk -v sn="${R_SN[*]}" 'BEGIN {split(sn, S, " ")} NR == 1 {next} /^[^\t].*:$/ {s = substr($0, 1, length($0) - 1); next}
       /^\t0x/ {t = ($4 == "external") ? $5 : S[$5 + 1]; print s, substr($1, 3), $3, t}'
}
"$P" -p -r -v m.o | prel > got
$OD -r m.o | awk '/^RELOCATION RECORDS FOR/ {s = $4; gsub(/[\[\]:]/, "", s); next}
  /^[0-9a-f]+ / {t = $3; sub(/[-+].*/, "", t); print s, $1, $2, t}' > want
same "-r -v m.o against objdump -r" want got
"$P" -p -r -v m_le.o | prel > got_le; same "-r -v: little-endian prints the same" got got_le
"$P" -p -r -v m_ovfl.o | prel | tail -n +2 > got_ovfl; same "-r -v: overflowed count" got got_ovfl
run -p -r m.o
same_text "-r m.o" "m.o:\n\n.text:\n\t0x00000000           3       4\t0\n\t0x00000008           1       3\t1\n\n.data:\n\n" out
# ELF: the ELF types through the COFF names; externals as readelf names them.
relf() {
  mips-linux-gnu-readelf -rW "$1" | awk '/^Relocation section/ {s = $3; gsub(/\x27/, "", s); sub(/^\.rel/, "", s); s = substr(s, 1, 8); next}
    /^[0-9a-f]+ / {t = $3; m["R_MIPS_16"] = "REFHALF"; m["R_MIPS_32"] = "REFWORD"; m["R_MIPS_26"] = "JMPADDR";
      m["R_MIPS_HI16"] = "REFHI"; m["R_MIPS_LO16"] = "REFLO"; m["R_MIPS_GPREL16"] = "GPREL"; m["R_MIPS_LITERAL"] = "LITERAL";
      print s, $1, (t in m) ? m[t] : "UNKNOWN", $5}'
}
for f in fx1.o fx1_le.o joined_r.o; do
  relf "$FX/$f" | awk '{print $1, $2, $3}' | sort > want
  "$P" -p -r -v "$FX/$f" | prel | awk '{print $1, $2, $3}' | sort > got
  same "-r -v $f offsets and types against readelf -r" want got
  relf "$FX/$f" | sort > want
  "$P" -p -r -v "$FX/$f" | awk '/^\t0x/ && $4 == "external" {print substr($1, 3), $5}' | sort > ext
  # every external entry names what readelf names at that offset
  awk 'NR == FNR {n[$2] = $4; next} {if (n[$1] != $2) {print "mismatch", $0; bad = 1}} END {exit bad}' want ext &&
    [ -s ext ] && pass || fail "-r -v $f external names"
done
run -p -r -n .tex "$FX/fx1.o"; expect_err "-r -n .tex" "${E}section .tex not in file $FX/fx1.o"
run -p -r -n .sdata_extra small.o
[ "$(head -3 out | tail -1)" = ".sdata_e:" ] && grep -q 'external\|local' < <("$P" -p -r -v -n .sdata_extra small.o) && pass || fail "-r -n .sdata_extra"

tick "Archives"
# ---- Archives -----------------------------------------------------------------------------
mkdir -p long && cp "$FX/fx1.o" long/a_member_of_many_characters.o && cp "$FX/fx2.o" long/short.o
rm -f long.a; mips-linux-gnu-ar rcU long.a long/a_member_of_many_characters.o long/short.o
# Member headers: name, date, uid, gid, mode, size from ar tvO and the bytes.
arhdrs() {  # ARCHIVE: "name date uid gid mode size" per object member, from the headers
  local a=$1 off=8 size name
  local total; total=$(stat -c %s "$a")
  local longnames=''
  while (( off + 60 <= total )); do
    local h; h=$(dd if="$a" bs=1 skip=$off count=60 status=none | tr -d '\0')
    name=${h:0:16}; name=${name%%+( )}
    size=$(echo ${h:48:10})
    local body=$((off + 60))
    case "$name" in
      '//'*) longnames=$(dd if="$a" bs=1 skip=$body count=$size status=none | tr '\n' '\001');;
      '/ '*|'/'|'__________E'*) ;;
      *)
        if [[ $name =~ ^/([0-9]+) ]]; then
          name=${longnames:${BASH_REMATCH[1]}}; name=${name%%$'\001'*}
        fi
        name=${name%% *}; name=${name%/}
        printf '%s %s %s %s %s %s\n' "${name:0:14}" $(echo ${h:16:12}) $(echo ${h:28:6}) $(echo ${h:34:6}) $(echo ${h:40:8}) "$size";;
    esac
    off=$((body + size + (size & 1)))
  done
}
shopt -s extglob
for a in "$FX/libfx.a" "$FX/libfx_ecoff.a" long.a; do
  arhdrs "$a" > want
  "$P" -p -a "$a" | awk '/^\t/ {print $1, $2, $3, $4, $5, $6}' |
    while read -r n d u gid m sz; do printf '%s %d %d %d %o %d\n' "$n" $((d)) $u $gid $((m)) $((sz)); done > got
  while read -r n d u gid m sz; do printf '%s %d %d %d %o %d\n' "$n" $d $u $gid $((8#$m & 0xffff)) $sz; done < want > want2
  same "-a $a against the member headers" want2 got
  # ar tvO: names, sizes and dates.
  TZ=UTC mips-linux-gnu-ar tvO "$a" | awk '$8 !~ /^__________E/ {print substr($8, 1, 14), $3}' > want
  "$P" -p -a "$a" | awk '/^\t/ {print $1, $6}' | while read -r n sz; do echo "$n" $((sz)); done > got
  same "-a $a sizes against ar tvO" want got
  TZ=UTC mips-linux-gnu-ar tvO "$a" | awk '$8 !~ /^__________E/ {print $4, $5, $6, $7}' > want
  "$P" -p -a -v "$a" | awk '/^\t/ {split($4, t, ":"); printf "%s %2d %s:%s %s\n", $2, $3, t[1], t[2], $5}' |
    awk '{print $1, $2, $3, $4}' > got
  same "-a -v $a dates against ar tvO" want got
done
# Labels: cut to 14 characters; listing first, member second.
run -f -h long.a
awk '/^long\.a\[/' out > got
printf 'long.a[a_member_of_ma]:\nlong.a[short.o]:\nlong.a[a_member_of_ma]:\nlong.a[short.o]:\n' > want
same "archive labels, listing then member" want got
# A member without symbolic tables drops the archive; -c then lists nothing of it.
# An object keeps a symbol table while it has .symtab, so strip it of every one.
mips-linux-gnu-strip --strip-all -o nosyms.o "$FX/fx1_O2.o"
rm -f mixed.a; mips-linux-gnu-ar rc mixed.a "$FX/fx1.o" nosyms.o
run -t -c mixed.a
expect_err "member without symbolic tables" "${E}mixed.a[nosyms.o] has no symbol table. '-t' meaningless.\n"
grep -q '^mixed.a\[fx1.o\]:' out && [ "$(sed -n '/STRING TABLE/,$p' out | grep -c 'mixed.a')" = 0 ] && pass ||
  fail "-t -c: first member listed, none under -c"

tick "The driver: dropped objects, missing symbolic tables"
# ---- The driver: dropped objects, missing symbolic tables ----------------------------------
run -t -f nosyms.o
expect_err "-t -f nosyms" "${E}nosyms.o has no symbol table. '-t' meaningless.\n"
grep -q 'FILE HEADER' out && grep -q "^nosyms.o:" out && pass || fail "-f still written"
run -t -h nosyms.o
grep -q 'SECTION HEADER' out && [ "$(grep -c "^nosyms.o:" out)" = 1 ] && pass || fail "-t -h nosyms"
run -h -d9 -s m.o
expect_err "-h -d9" "${E}cannot ldshread section 9\n"
same_text "dropped: later titles still written" "$(printf '%s' "\n\n\t\t\t***SECTION HEADER***\n\tName        Paddr       Vaddr       Scnptr      Relptr     Lnnoptr\n\t            Flags                    Size       Nreloc      Nlnno\n\nm.o:\n\n\n\t\t\t***SECTION DATA in HEX***\n")" out
run -h -d2 m.o; [ "$(grep -c '^	\.' out)" = 1 ] && grep -q '^	\.data' out && pass || fail "-d2 one section"
run -h +d1 m.o; [ "$(grep -c '^	\.' out)" = 1 ] && grep -q '^	\.text' out && pass || fail "+d1"
run -h -d2 +d5 "$FX/static.coff"; [ "$(grep -c '^	\.' out)" = 4 ] && grep -q '^	\.rodata' out && pass || fail "-d2 +d5"
run -h -n .data m.o; [ "$(grep -c '^	\.' out)" = 1 ] && pass || fail "-h -n .data"
run -h -n .nodata m.o; expect_err "-h -n missing" "${E}section .nodata not in file m.o\n"
run -a m.o; same_text "-a on a plain object writes nothing" "$(printf '%s' "\n\n\t\t\t***ARCHIVE HEADER***\n\tMember Name        Date       Uid     Gid     Mode       Size\n\n")" out
run -u -p -f m.o; grep -q $'^_\bm_\b._\bo:$' out && pass || fail "-u underlines"

tick "Damaged inputs: list what can be listed, never crash or hang"
# ---- Damaged inputs: list what can be listed, never crash or hang -------------------------
i=0
for f in "$FX/static.coff" m.o m_le.o "$FX/fx1.o" "$FX/libx.so" "$FX/libfx_ecoff.a" withlib.coff; do
  size=$(stat -c %s "$f")
  for cut in 21 77 120 $((size / 3)) $((size / 2)) $((size - 9)); do
    head -c "$cut" "$f" > cut.o
    timeout 20 "$P" -a -f -o -h -s -r -v -t -c -l -F -i -P -R -G -L -g cut.o > /dev/null 2> err; st=$?
    [ $st = 0 ] && pass || { fail "truncated $f at $cut: status $st"; head -5 err; }
  done
  for seed in 1 2 3 4 5 6; do
    cp "$f" flip.o
    # flip one byte in the headers and one further on
    for pos in $(( (seed * 37) % 200 )) $(( (seed * 7919) % size )); do
      b=$(u8 flip.o $pos); printf "$(printf '\\x%02x' $(( b ^ (1 << (seed % 8)) )))" |
        dd of=flip.o bs=1 seek=$pos conv=notrunc status=none
    done
    timeout 20 "$P" -a -f -o -h -s -r -v -t -c -l -z main -F -i -P -R -G -L -g -D -Ds -Dr -Di -Dt -Dc -Dg -Dl -Dh flip.o > /dev/null 2> err; st=$?
    [ $st = 0 ] && pass || { fail "flipped $f seed $seed: status $st"; head -5 err; }
  done
done

finish
