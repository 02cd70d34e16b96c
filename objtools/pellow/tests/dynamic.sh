#!/usr/bin/env bash
# pellow's dynamic-section listings against readelf: -D, -Dt, -Dr, -Dg, -Dh,
# -Ds and -Di on big- and little-endian shared objects and a dynamic
# program; hand-damaged sections end with a message or a checked text.
#
# usage: dynamic.sh PELLOW ELFPATCH FIXTURE_DIR SOURCE_DIR
set -u
P=$1
ELFPATCH=$2
FX=$3
SRC=$4
. "$(dirname "$0")/lib.sh"
export TZ=UTC
RE=mips-linux-gnu-readelf

mipsel-linux-gnu-gcc -shared -fPIC -Wl,--hash-style=sysv -Wl,-soname,libx.so "$SRC/lib.c" -o libx_le.so

# -D: tag names and forms typed from the listing rules; values from readelf.
tagnames='1 NEEDED s|2 PLTRELSZ d|3 PLTGOT x|4 HASH x|5 STRTAB x|6 SYMTAB x|7 RELA x|8 RELASZ d|9 RELAENT x|10 STRSZ d|11 SYMENT d|12 INIT x|13 FINI x|14 SONAME s|15 RPATH s|17 REL x|18 RELSZ d|19 RELENT d|20 PLTREL x|21 DEBUG x|22 TEXTREL x|23 JMPREL x|1879048193 MIPS_RLD_VERSION d|1879048194 MIPS_TIME_STAMP t|1879048195 MIPS_ICHECKSUM x|1879048196 MIPS_IVERSION s|1879048197 MIPS_FLAGS x|1879048198 MIPS_BASE_ADDRESS x|1879048199 MIPS_MSYM x|1879048200 MIPS_CONFLICT x|1879048201 MIPS_LIBLIST x|1879048202 MIPS_LOCAL_GOTNO d|1879048203 MIPS_CONFLICTNO d|1879048208 MIPS_LIBLISTNO d|1879048209 MIPS_SYMTABNO d|1879048210 MIPS_UNREFEXTNO d|1879048211 MIPS_GOTSYM d|1879048212 MIPS_HIPAGENO d|1879048214 MIPS_RLD_MAP x'
check_D() {
  local f=$1
  # readelf's entries up to the terminator, values in hex from its raw dump.
  local dyn; read -r _ dyn size < <(sect "$f" .dynamic)
  od -An -tx1 -v -j $((0x$dyn)) -N $((0x$size)) "$f" | tr -d ' \n' | fold -w16 > words
  local le=0; [ "$(u8 "$f" 5)" = 1 ] && le=1
  local strs; read -r _ soff ssize < <(sect "$f" .dynstr)
  : > want
  while read -r w; do
    local t=${w:0:8} v=${w:8:8}
    if [ $le = 1 ]; then t=${t:6:2}${t:4:2}${t:2:2}${t:0:2}; v=${v:6:2}${v:4:2}${v:2:2}${v:0:2}; fi
    t=$((0x$t)); v=$((0x$v))
    [ $t = 0 ] && break
    local e; e=$(tr '|' '\n' <<< "$tagnames" | awk -v t=$t '$1 == t {print $2, $3}')
    if [ -z "$e" ]; then printf 'Unknown (0x%08x): 0x%08x\n' $t $v >> want; continue; fi
    set -- $e
    case $2 in
      s) if (( v < 0x$ssize )); then
           printf '\t%20s: %s\n' $1 "$(dd if="$f" bs=1 skip=$((0x$soff + v)) count=$((0x$ssize - v)) status=none | tr '\0' '\n' | head -1)" >> want
         else printf '\t%20s: corrupted symindex 0x%08x\n' $1 $v >> want; fi;;
      d) printf '\t%20s: %d.\n' $1 $v >> want;;
      x) printf '\t%20s: 0x%08x\n' $1 $v >> want;;
      t) printf '\t%20s: (0x%08x) %s\n\n' $1 $v "$(date -u -d @$v '+%a %b %e %H:%M:%S %Y')" >> want;;
    esac
  done < words
  "$P" -p -D "$f" | tail -n +2 > got
  same "-D $f against the dynamic entries" want got
  # readelf agrees on the tags and the string entries.
  $RE -d "$f" | awk '/\[.*\]$/ {s = $NF; gsub(/[\[\]]/, "", s); print s}' > want_s
  awk -F': ' '/^\t *(NEEDED|SONAME|RPATH|MIPS_IVERSION): / {print $2}' got > got_s
  same "-D $f strings against readelf -d" want_s got_s
  [ "$(($($RE -d "$f" | grep -c '^ 0x') - 1))" = "$(($(wc -l < want) - $(grep -c '^$' want)))" ] && pass || fail "-D $f entry count against readelf -d"
}
for f in "$FX/libx.so" libx_le.so "$FX/dyn_exe"; do check_D "$f"; done

# Section index names as pellow gives them: readelf's numbers, cut to 8.
ndx_names() {  # FILE -> "index name8" lines
  $RE -SW "$1" | sed -E 's/^ *\[ *([0-9]+)\] */\1 /' | awk '$1 ~ /^[0-9]+$/ {print $1, substr($2, 1, 8)}'
}
# readelf names a section symbol by its section: those names are not compared.
check_Dt() {
  local f=$1
  ndx_names "$f" > ndx
  $RE --dyn-syms -W "$f" | awk '$1 ~ /^[0-9]+:$/' |
    awk 'NR == FNR {n[$1] = $2; next}
      {sub(/:$/, "", $1); nd = $7; if (nd == "UND") nd = "UNDEF"; else if (nd == "ABS") nd = "ABS"; else if (nd == "COM") nd = "COMMON"; else nd = n[nd]
       name = (NF >= 8) ? $8 : ""; sub(/@.*/, "", name); if ($4 == "SECTION") name = ""
       printf "%d|%s|%s|%d|%s|%s|%s\n", $1, name, $2, $3, $5, $4, nd}' ndx - > want
  "$P" -p -Dt "$f" | tail -n +2 | sed -E 's/^\[ *([0-9]+)\] (.{27}) 0x/\1|\2|/' |
    awk -F'|' '{n = $2; sub(/ +$/, "", n); split($3, r, " "); if (r[4] == "SECTION") n = ""; printf "%d|%s|%s|%d|%s|%s|%s\n", $1, n, r[1], r[2], r[3], r[4], r[5]}' > got
  same "-Dt $f against readelf --dyn-syms" want got
}
for f in "$FX/libx.so" libx_le.so "$FX/dyn_exe"; do check_Dt "$f"; done

check_Dr() {
  local f=$1
  $RE -rW "$f" | awk '/^[0-9a-f]+ +[0-9a-f]+ R_MIPS/ {
      m["R_MIPS_NONE"] = "NONE"; m["R_MIPS_16"] = "HALF"; m["R_MIPS_32"] = "WORD"; m["R_MIPS_REL32"] = "RELWORD";
      m["R_MIPS_26"] = "JMPADDR"; m["R_MIPS_HI16"] = "HIHALF"; m["R_MIPS_LO16"] = "LOHALF"; m["R_MIPS_GPREL16"] = "GPREL";
      m["R_MIPS_LITERAL"] = "LITERAL"; m["R_MIPS_GOT16"] = "GOTHALF"; m["R_MIPS_PC16"] = "PCHALF";
      print $1, ($3 in m) ? m[$3] : "?", (NF >= 5) ? $5 : ""}' > want
  "$P" -p -Dr "$f" | tail -n +2 | awk '{n = $4; gsub(/[\[\]]/, "", n); print substr($1, 3), $3, n}' > got
  same "-Dr $f against readelf -r" want got
}
for f in "$FX/libx.so" libx_le.so "$FX/dyn_exe"; do check_Dr "$f"; done

check_Dg() {
  local f=$1
  $RE -A "$f" | sed -n '/^Primary GOT/,$p' |
    awk '/Global entries/ {g = 1} /^  [0-9a-f]+ +-?[0-9]+\(gp\) [0-9a-f]+/ {name = ""; if (g && NF >= 7) name = $NF; sub(/@.*/, "", name); print $1, $2, $3, name}' |
    sort -u | sort > want
  "$P" -p -Dg "$f" | tail -n +2 | awk '{n = ""; if (NF == 6) {n = $6; gsub(/[\[\]]/, "", n)} w = substr($3, 3); a = $5; print a, $4, w, n}' |
    sed 's/(gp),/(gp)/' | sort > got
  # readelf lists the reserved, local and global entries: every word of the
  # primary GOT, which is the whole .got of these objects.
  same "-Dg $f against readelf -A" want got
}
for f in "$FX/libx.so" libx_le.so "$FX/dyn_exe"; do check_Dg "$f"; done

check_Dh() {
  local f=$1
  local le=0; [ "$(u8 "$f" 5)" = 1 ] && le=1
  $RE -x .hash "$f" | awk '/^  0x/ {for (i = 2; i <= 5 && i <= NF; i++) if (length($i) == 8 && $i ~ /^[0-9a-f]+$/) print $i}' |
    if [ $le = 1 ]; then sed -E 's/(..)(..)(..)(..)/\4\3\2\1/'; else cat; fi > hwords
  $RE --dyn-syms -W "$f" | awk '$1 ~ /^[0-9]+:$/ {n = (NF >= 8) ? $8 : ""; sub(/@.*/, "", n); print n}' > names

  local words=() x; while read -r x; do words+=($((0x$x))); done < hwords
  local names_a=(); while IFS= read -r x; do names_a+=("$x"); done < names
  local nb=${words[0]} i b c
  : > want
  for ((i = 0; i < nb; i++)); do
    b=${words[2 + i]}; (( b == 0 )) && continue
    printf '\t[0x%08x]: %d [%s]\n' $i $b "${names_a[$b]}" >> want
    c=${words[2 + nb + b]}
    while (( c != 0 )); do printf ' \t              %d [%s]\n' $c "${names_a[$c]}" >> want; c=${words[2 + nb + c]}; done
  done
  "$P" -p -Dh "$f" | tail -n +2 > got
  same "-Dh $f against the buckets and chains of readelf -x .hash" want got
}
for f in "$FX/libx.so" libx_le.so "$FX/dyn_exe"; do check_Dh "$f"; done

check_Ds() {
  local f=$1
  $RE -p .dynstr "$f" | sed -nE 's/^ +\[ *([0-9a-f]+)\]  (.*)$/\1 \2/p' | while read -r o s; do printf '\t[%9d]: %s\n' $((0x$o)) "$s"; done > want
  "$P" -p -Ds "$f" | tail -n +2 > got
  same "-Ds $f against readelf -p .dynstr" want got
}
for f in "$FX/libx.so" libx_le.so "$FX/dyn_exe"; do check_Ds "$f"; done

check_Di() {
  local f=$1
  local le=0; [ "$(u8 "$f" 5)" = 1 ] && le=1
  $RE -x .reginfo "$f" | awk '/^  0x/ {for (i = 2; i <= 5 && i <= NF; i++) if (length($i) == 8 && $i ~ /^[0-9a-f]+$/) print $i}' |
    if [ $le = 1 ]; then sed -E 's/(..)(..)(..)(..)/\4\3\2\1/'; else cat; fi | tr '\n' ' ' |
    awk '{printf "\t0x%s 0x%s 0x%s 0x%s 0x%s 0x%s\n", $1, $2, $3, $4, $5, $6}' > want
  "$P" -p -Di "$f" | tail -n +2 > got
  same "-Di $f against readelf -x .reginfo" want got
}
for f in "$FX/libx.so" libx_le.so "$FX/dyn_exe"; do check_Di "$f"; done

# The two byte orders print the same strings, in the same order.
"$P" -p -Ds "$FX/libx.so" | tail -n +2 | awk '{print $2}' > a
"$P" -p -Ds libx_le.so | tail -n +2 | awk '{print $2}' > b
same "-Ds: strings as stored in both byte orders" a b

# ---- -Dl and -Dc: hand-written sections, their words patched to name
# strings of .dynstr and symbols of .dynsym --------------------------------------------
mips-linux-gnu-as -o ll.o "$(dirname "$0")/ll.s"
mips-linux-gnu-gcc -shared -fPIC -Wl,--hash-style=sysv -Wl,-soname,libx.so "$SRC/lib.c" ll.o -o ll.so 2> /dev/null
$RE -SW ll.so | grep -q '\.liblist *MIPS_LIBLIST' && $RE -SW ll.so | grep -q '\.conflict *MIPS_CONFLICT' && pass ||
  fail "the GNU tools type .liblist and .conflict"
read -r ll _ _ < <(sect ll.so .liblist); read -r cf _ _ < <(sect ll.so .conflict)
stroff() { $RE -p .dynstr ll.so | sed -nE "s/^ +\[ *([0-9a-f]+)\]  $1\$/\1/p"; }
symidx() { $RE --dyn-syms -W ll.so | awk -v n="$1" '$8 == n {sub(/:/, "", $1); print $1}'; }
libc=$((0x$(stroff lib_call))); add=$((0x$(stroff lib_add))); soname=$((0x$(stroff libx.so)))
"$ELFPATCH" ll.so set-word $((0x$ll)) $libc
"$ELFPATCH" ll.so set-word $((0x$ll + 12)) $add
"$ELFPATCH" ll.so set-word $((0x$ll + 20)) $soname
"$ELFPATCH" ll.so set-word $((0x$ll + 32)) 0x7fffffff
"$ELFPATCH" ll.so set-word $((0x$cf)) $(symidx lib_add)
"$ELFPATCH" ll.so set-word $((0x$cf + 4)) $(symidx lib_value)
run -p -Dl ll.so
same_text "-Dl" "ll.so:\n\tlib_call     Jan  1 00:00:00 1970 0x00001234 EXACT lib_add\n\tlibx.so      Sep  9 01:46:40 2001 0xdeadbeef     5 <<bad name>>\n" out
run -p -Dc ll.so
same_text "-Dc" "ll.so:\n\t[lib_add                    ]\n\t[lib_value                  ]\n\t[<<bad symbol>>             ]\n" out

# sect_name: an index past the sections in hexadecimal, the common index by name.
read -r dsa _ _ < <(sect "$FX/libx.so" .dynsym)
cp "$FX/libx.so" ndx.so
"$ELFPATCH" ndx.so set-word $((0x$dsa + 16 * 2 + 12)) 0x12000100
"$ELFPATCH" ndx.so set-word $((0x$dsa + 16 * 3 + 12)) 0x1200fff2
run -p -Dt ndx.so
grep -q '^\[    2\] lib_call .* 0x 100 0$' out && grep -q '^\[    3\] lib_name .* COMMON 0$' out && pass || fail "sect_name of 0x0100 and 0xfff2"

# ---- Missing sections: the title, the heading, nothing more -------------------------
run -D -Dh -Dg -Dl -Dc "$FX/fx1.o"
[ -s err ] && fail "missing sections are no error" || pass
[ "$(grep -c "^$FX/fx1.o:" out)" = 5 ] && [ "$(grep -vc "^$FX/fx1.o:\|^"$'\t'"\|^$\|\*\*\*" out)" = 0 ] && pass || fail "missing sections: headings only"
run -Dl -Dc "$FX/libx.so"; [ -s err ] && fail "no .liblist, .conflict" || pass

# ---- Damaged dynamic sections ----------------------------------------------------------
E='pellow: Error: '
strsz=$($RE -d "$FX/dyn_exe" | awk '/\(STRSZ\)/ {print $3}')
cp "$FX/dyn_exe" needed.exe; "$ELFPATCH" needed.exe set-tag 1 "$strsz"
run -p -D needed.exe
grep -q "$(printf '\t%20s: corrupted symindex 0x%08x' NEEDED $strsz)" out && [ ! -s err ] && pass || fail "NEEDED at the end of .dynstr"
cp "$FX/libx.so" gotno.so; "$ELFPATCH" gotno.so set-tag 0x7000000a 20
run -p -Dg gotno.so; ! grep -q '\[[A-Za-z_]' out && [ "$(grep -c '(gp)' out)" -gt 0 ] && pass || fail "LOCAL_GOTNO above the words"
# (the routines refuse an object whose .got cannot hold the counts, so the
# local count stays inside the file)
# A chain that loops, and indices past the tables.
read -r haddr _ _ < <(sect "$FX/libx.so" .hash)
nb=$(od -An -tu1 -j $((0x$haddr)) -N4 "$FX/libx.so" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
cp "$FX/libx.so" cycle.so
for k in 1 2 3 4 5 6 7 8 9 10; do "$ELFPATCH" cycle.so set-word $((0x$haddr + 4 * (2 + nb + k))) $(( k == 10 ? 1 : k + 1 )); done
timeout 20 "$P" -p -Dh cycle.so > out 2> err; st=$?
[ $st = 0 ] && [ "$(wc -l < out)" -lt 200 ] && pass || fail "chain cycle ends: status $st, $(wc -l < out) lines"
cp "$FX/libx.so" badidx.so
"$ELFPATCH" badidx.so set-word $((0x$haddr + 8)) 0x7fffffff
timeout 20 "$P" -p -Dh -Dt -Dr -Dg badidx.so > out 2> err; st=$?
[ $st = 0 ] && grep -q '2147483647 \[<<bad symbol>>\]' out && pass || fail "bucket past .dynsym: status $st"
read -r daddr _ _ < <(sect "$FX/libx.so" .dynsym)
cp "$FX/libx.so" badname.so; "$ELFPATCH" badname.so set-word $((0x$daddr + 16 * 2)) 0x10000000
timeout 20 "$P" -p -Dt -Dr -Dg -Dh badname.so > out 2> err; st=$?
[ $st = 0 ] && grep -q '^\[    2\] <<bad name>>' out && pass || fail "name offset past .dynstr: status $st"

finish
