#!/usr/bin/env bash
# dump's object listings field by field against mips-linux-gnu-readelf on
# relocatable objects, static and dynamic programs and shared objects of
# both byte orders.
#
# usage: listings.sh DUMP FIXTURE_DIR SOURCE_DIR
set -u
P=$1
FX=$2
SRC=$3
. "$MIPS_SRC_DIR/objtools/pellow/tests/lib.sh"
export TZ=UTC
RE=mips-linux-gnu-readelf

mipsel-linux-gnu-gcc -shared -fPIC -Wl,--hash-style=sysv -Wl,-soname,libx.so "$SRC/lib.c" -o libx_le.so
ALL="$FX/fx1.o $FX/joined_r.o $FX/static_exe $FX/static_le_exe $FX/libx.so $FX/dyn_exe libx_le.so"
DYN="$FX/libx.so $FX/dyn_exe libx_le.so"

# num: a 0x-hexadecimal or decimal word in any awk.
AWKF='function num(s,  i, v) { if (s !~ /^0x/) return s + 0; v = 0; s = tolower(substr(s, 3));
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
'


# -f against readelf -h.
for f in $ALL; do
  $RE -hW "$f" | awk -F': *' "$AWKF"'
    /^  Type:/ {split($2, a, " "); t = a[1]; if (t == "NONE") t = "NONE"}
    /^  Machine:/ {m = ($2 ~ /MIPS/) ? "MIPS" : $2}
    /^  Data:/ {d = ($2 ~ /big/) ? "2-comp-MSB" : "2-comp-LSB"}
    /^  Entry point/ {e = num($2)}
    /^  Start of program headers/ {split($2, a, " "); po = a[1]}
    /^  Start of section headers/ {split($2, a, " "); so = a[1]}
    /^  Flags:/ {split($2, a, ","); fl = num(a[1])}
    /^  Size of this header/ {split($2, a, " "); eh = a[1]}
    /^  Size of program headers/ {split($2, a, " "); ps = a[1]}
    /^  Number of program headers/ {pn = $2}
    /^  Size of section headers/ {split($2, a, " "); ss = a[1]}
    /^  Number of section headers/ {sn = $2}
    /^  Section header string table index/ {si = $2}
    END {
      fs = ""; r = fl; if (int(fl / 2) % 2) {fs = fs " PIC"; r -= 2}; if (int(fl / 4) % 2) {fs = fs " CPIC"; r -= 4}
      if (r) fs = fs sprintf(" 0x%8x", r)
      printf "ELF 32bit %s CURRENT %s %s CURRENT|%.0f %.0f %.0f %.0f %.0f|%s|%.0f %.0f %.0f %.0f\n", d, t, m, e, eh, po, ps, pn, fs, so, ss, sn, si
    }' > want
  "$P" -f "$f" | awk -v name="$f" "$AWKF"'
    NR == 7 {if ($0 != name ":") print "bad name line " $0}
    NR == 8 {if ($1 != "0x7f") print "bad ident " $1; sub(/^\t0x7f /, ""); gsub(/\x27/, ""); l1 = $0}
    NR == 9 {e = num($1); eh = num($2); po = num($3); ps = num($4); pn = $5
             fs = ""; for (i = 6; i <= NF; i++) fs = fs " " $i}
    NR == 10 {printf "%s|%.0f %.0f %.0f %.0f %.0f|%s|%.0f %.0f %.0f %.0f\n", l1, e, eh, po, ps, pn, fs, num($1), num($2), $3, $4}' |
    sed -E 's/ +/ /g; s/\| /|/g' > got
  sed -E 's/ +/ /g; s/\| /|/g' want > want2
  same "-f $f against readelf -h" want2 got
done

# -h against readelf -S.
sect_type() {  # readelf's type word -> dump's name
  awk "$AWKF"'{m["NULL"]="NULL"; m["PROGBITS"]="PROGBITS"; m["SYMTAB"]="SYMTAB"; m["STRTAB"]="STRTAB"; m["RELA"]="RELA";
        m["HASH"]="HASH"; m["DYNAMIC"]="DYNAMIC"; m["NOTE"]="NOTE"; m["NOBITS"]="NOBITS"; m["REL"]="REL"; m["DYNSYM"]="DYNSYM";
        m["MIPS_LIBLIST"]="LIBLIST"; m["MIPS_MSYM"]="MSYM"; m["MIPS_CONFLICT"]="CONFLICT"; m["MIPS_GPTAB"]="GPTAB";
        m["MIPS_UCODE"]="UCODE"; m["MIPS_DEBUG"]="MDEBUG"; m["MIPS_REGINFO"]="REGINFO"; m["MIPS_ABIFLAGS"]="0x7000002a";
        m["GNU_HASH"]="0x6ffffff6"; m["VERSYM"]="0x6fffffff"; m["VERNEED"]="0x6ffffffe"; m["INIT_ARRAY"]="0xe"; m["FINI_ARRAY"]="0xf"; m["GNU_ATTRIBUTES"]="0x6ffffff5"}
       {print ($0 in m) ? m[$0] : "?" $0}'
}
for f in $ALL; do
  $RE -SW "$f" | sed -n '/^  \[ *0\]/,/^Key/p' | grep '^  \[' | sed -E 's/^  \[ *[0-9]+\] //' |
    awk "$AWKF"'{ if (NF == 10 || ($0 ~ /^ / )) { } }
         { n = (substr($0, 1, 1) == " ") ? "" : $1; if (n == "") $0 = "- " $0
           t = $2; a = $3; o = $4; s = $5; es = $6
           if (NF == 10) {fl = $7; lk = $8; in_ = $9; al = $10} else {fl = ""; lk = $7; in_ = $8; al = $9}
           w = ""; if (fl ~ /W/) w = w "WRITE "; if (fl ~ /A/) w = w "ALLOC "; if (fl ~ /X/) w = w "EXECINSTR "
           printf "%s|%s|%.0f|%.0f|%.0f|%.0f|%.0f|%.0f|%.0f|%s\n", n, t, num("0x" a), num("0x" o), num("0x" s), num("0x" es), lk, in_, al, w}' > raw
  cut -d'|' -f2 raw | sect_type > types
  cut -d'|' -f1 raw > c1; cut -d'|' -f3- raw > c3; paste -d'|' c1 types c3 | sed 's/^-|/|/' > want
  "$P" -h "$f" | tail -n +7 | awk "$AWKF"'
    /^$/ {next}
    l == 0 {n = NF - 4; name = ""; for (i = 1; i <= n; i++) name = name (i > 1 ? " " : "") $i
            o = num($(n+1)); a = num($(n+2)); lk = $(n+3); es = num($(n+4)); l = 1; next}
    l == 1 {fl = ""; for (i = 5; i <= NF; i++) fl = fl $i " "
            printf "%s|%s|%.0f|%.0f|%.0f|%.0f|%.0f|%.0f|%.0f|%s\n", name, $1, a, o, num($2), es, lk, $4, num($3), fl; l = 0}' > got
  same "-h $f against readelf -S" want got
done

# -o against readelf -l.
for f in $ALL; do
  $RE -lW "$f" | awk "$AWKF"'/^  [A-Z]/ && $2 ~ /^0x/ {
      m["LOAD"]="LOAD"; m["DYNAMIC"]="DYNAMIC"; m["INTERP"]="INTERP"; m["NOTE"]="NOTE"; m["PHDR"]="PHDR"; m["NULL"]="NULL";
      m["REGINFO"]="REGINFO"; m["ABIFLAGS"]="0x70000003"; m["GNU_STACK"]="0x6474e551"; m["GNU_RELRO"]="0x6474e552"
      fl = ""; al = $NF; for (i = 7; i < NF; i++) fl = fl $i
      r = (fl ~ /R/ ? "r" : "-") (fl ~ /W/ ? "w" : "-") (fl ~ /E/ ? "x" : "-")
      printf "%s %.0f %.0f %.0f %.0f %.0f %.0f %s\n", m[$1], num($2), num($3), num($4), num($5), num($6), num(al), r}' > want
  "$P" -o "$f" | tail -n +6 | awk "$AWKF"'NF {printf "%s %.0f %.0f %.0f %.0f %.0f %.0f %s\n", $1, num($2), num($3), num($4), num($5), num($6), num($7), $8}' > got
  same "-o $f against readelf -l" want got
done

# Section names by index, as readelf numbers them.
ndx_names() {
  $RE -SW "$1" | grep '^  \[' | sed -E 's/^  \[ *([0-9]+)\] */\1 /' | awk "$AWKF"'$1 ~ /^[0-9]+$/ && NF > 8 {print $1, $2}'
}
# -t and -Dt against readelf -s and --dyn-syms (section symbols, which
# readelf names by their section, are compared without a name).
check_syms() {  # FILE DUMP-OPTION READELF-OPTION
  local f=$1
  ndx_names "$f" > ndx
  $RE $3 -W "$f" | sed -n "/^Symbol table '$4'/,/^\$/p" | awk "$AWKF"'$1 ~ /^[0-9]+:$/' |
    awk "$AWKF"'NR == FNR {n[$1] = $2; next}
      {sub(/:$/, "", $1); nd = $7; if (nd == "UND") nd = "UNDEF"; else if (nd == "ABS") nd = "ABS"; else if (nd == "COM") nd = "COMMON"; else nd = n[nd]
       name = (NF >= 8) ? $8 : ""; sub(/@.*/, "", name); if ($4 == "SECTION") name = ""
       printf "%.0f|%s|%.0f|%.0f|%s|%s|%s\n", $1, name, num("0x" $2), $3, $5, $4, nd}' ndx - > want
  "$P" $2 "$f" | awk "$AWKF"'/^\[/' | sed -E 's/^\[ *([0-9]+)\] (.*) (0x[0-9a-f]{8} )/\1|\2|\3/' |
    awk -F'|' "$AWKF"'{n = $2; sub(/ +$/, "", n); sub(/@.*/, "", n); split($3, r, " "); if (r[4] == "SECTION") n = ""
      printf "%.0f|%s|%.0f|%.0f|%s|%s|%s\n", $1, n, num(r[1]), r[2], r[3], r[4], r[5]}' > got
  same "$2 $f against readelf $3" want got
}
for f in $ALL; do check_syms "$f" -t -s .symtab; done
for f in $DYN; do check_syms "$f" -Dt --dyn-syms .dynsym; done
# Each option lists its own kind only.
[ "$("$P" -t "$FX/libx.so" | grep -c '^\.dynsym$')" = 0 ] && [ "$("$P" -Dt "$FX/libx.so" | grep -c '^\.symtab$')" = 0 ] &&
  [ "$("$P" -Dt "$FX/libx.so" | grep -c '^\.dynsym$')" = 1 ] && pass || fail "-t and -Dt select their own tables"

# -r against readelf -r: offset, type by the shared table, symbol name.
for f in $FX/fx1.o $FX/joined_r.o $FX/libx.so $FX/dyn_exe libx_le.so; do
  $RE -rW "$f" | awk "$AWKF"'/^Relocation section/ {s = $3; gsub(/\x27/, "", s); print s; next}
      /^[0-9a-f]+ +[0-9a-f]+ R_MIPS/ {
      m["R_MIPS_NONE"] = "NONE"; m["R_MIPS_16"] = "HALF"; m["R_MIPS_32"] = "WORD"; m["R_MIPS_REL32"] = "RELWORD";
      m["R_MIPS_26"] = "JMPADDR"; m["R_MIPS_HI16"] = "HIHALF"; m["R_MIPS_LO16"] = "LOHALF"; m["R_MIPS_GPREL16"] = "GPREL";
      m["R_MIPS_LITERAL"] = "LITERAL"; m["R_MIPS_GOT16"] = "GOTHALF"; m["R_MIPS_PC16"] = "PCHALF";
      nm = (NF >= 5) ? $5 : ""; if (nm ~ /^\./) nm = "-"
      printf "%.0f %.0f %s %s\n", num("0x" $1), int(num("0x" $2) / 256), ($3 in m) ? m[$3] : "?", nm}' > want
  "$P" -r "$f" | awk "$AWKF"'/^\.rel/ {print; next} /^\t      0x/ {nm = $4; gsub(/[\[\]]/, "", nm); if (nm == "") nm = "-"; if (nm ~ /^\./) nm = "-"
      printf "%.0f %.0f %s %s\n", num($1), $2, $3, nm}' > got
  # readelf names a section symbol by its section: those names are not compared.
  awk "$AWKF"'{ if ($4 == "-" || NF < 4) $4 = "-"; print }' want > want2
  awk "$AWKF"'{ if (NF < 4) $4 = "-"; print }' got > got2
  paste -d' ' <(cut -d' ' -f1-3 want2) <(cut -d' ' -f4 want2) > /dev/null
  # A name readelf leaves out (a section symbol) is "-" on both sides.
  awk "$AWKF"'NR == FNR {w[FNR] = $4; next} { if (w[FNR] == "-") $4 = "-"; print }' want2 got2 > got3
  same "-r $f against readelf -r" want2 got3
done

# -c against readelf -p of every STRTAB section.
for f in $FX/fx1.o $FX/libx.so $FX/dyn_exe libx_le.so; do
  : > want
  for s in $($RE -SW "$f" | awk "$AWKF"'$0 ~ / STRTAB / {sub(/^ *\[ *[0-9]+\] */, ""); print $1}'); do
    echo "$s" >> want
    $RE -p "$s" "$f" | awk "$AWKF"'/^  \[/ {o = substr($0, 4, index($0, "]") - 4); gsub(/ /, "", o); t = substr($0, index($0, "]") + 3); printf "%.0f %s\n", num("0x" o), t}' >> want
  done
  "$P" -c "$f" | awk "$AWKF"'/^\t\[/ {s = $0; sub(/^\t\[ */, "", s); o = s; sub(/\].*/, "", o); sub(/^[0-9]+\]: /, "", s); printf "%.0f %s\n", o, s; next} /^\./ {print}' > got
  same "-c $f against readelf -p" want got
done

# -L against readelf -d: values and string entries, MIPS_TIME_STAMP aside.
check_L() {
  local f=$1 out=$2
  $RE -dW "$f" | awk "$AWKF"'/^ 0x/ && $2 != "(NULL)" {v = $3; if (v ~ /^0x/) v = num(v); else if ($2 == "(FLAGS_1)") {v = 0; if ($0 ~ /PIE/) v += 134217728; if ($0 ~ / NOW/) v += 1} else if ($2 == "(MIPS_FLAGS)") {v = 0; if ($0 ~ /QUICKSTART/) v += 1; if ($0 ~ /NOTPOT/) v += 2; if ($0 ~ /NO_LIBRARY_REPLACEMENT/) v += 4} else if ($2 ~ /NEEDED|SONAME|RPATH/) {v = $NF; gsub(/[\[\]]/, "", v)} else v = $3 + 0; print num($1), v}' > want
  awk "$AWKF"'/^\t *[A-Z_]+: / {t = $1; sub(/:$/, "", t); v = $2; sub(/\.$/, "", v); if (v ~ /^0x/) v = num(v); print t, v; next}
       /^Unknown/ {t = $2; gsub(/[():]/, "", t); print num(t), num($3)}' "$out" > got
  # Tag numbers for the names dump prints.
  tagnames='NEEDED 1|PLTRELSZ 2|PLTGOT 3|HASH 4|STRTAB 5|SYMTAB 6|RELA 7|RELASZ 8|RELAENT 9|STRSZ 10|SYMENT 11|INIT 12|FINI 13|SONAME 14|RPATH 15|SYMBOLIC 16|REL 17|RELSZ 18|RELENT 19|PLTREL 20|DEBUG 21|TEXTREL 22|JMPREL 23|MIPS_RLD_VERSION 1879048193|MIPS_TIME_STAMP 1879048194|MIPS_ICHECKSUM 1879048195|MIPS_IVERSION 1879048196|MIPS_FLAGS 1879048197|MIPS_BASE_ADDRESS 1879048198|MIPS_CONFLICT 1879048200|MIPS_LIBLIST 1879048201|MIPS_LOCAL_GOTNO 1879048202|MIPS_CONFLICTNO 1879048203|MIPS_LIBLISTNO 1879048208|MIPS_SYMTABNO 1879048209'
  tr '|' '\n' <<< "$tagnames" | awk "$AWKF"'NR == FNR {t[$1] = $2; next} {if ($1 in t) $1 = t[$1]; print}' - got > got2
  same "-L $f against readelf -d" want got2
}
for f in $DYN; do "$P" -L "$f" > out; check_L "$f" out; done
# Without section headers the entries come from the DYNAMIC program header.
cp "$FX/dyn_exe" nosh_exe
printf '\0\0\0\0' | dd of=nosh_exe bs=1 seek=32 conv=notrunc status=none
printf '\0\0' | dd of=nosh_exe bs=1 seek=48 conv=notrunc status=none
"$P" -L nosh_exe > out
grep -q '^$' out && [ "$(sed -n 3p out)" = $'\t\t\t***DYNAMIC SECTION***' ] && [ "$(sed -n 7p out | cut -c1-3)" != "" ] && pass || fail "-L without section headers: banner"
check_L "$FX/dyn_exe" out
# With section headers, never from the program header as well.
[ "$("$P" -L "$FX/dyn_exe" | grep -c 'DYNAMIC SECTION')" = 1 ] && pass || fail "-L lists the section only"

# -reg against readelf -x .reginfo.
for f in $FX/fx1.o $FX/static_exe $FX/static_le_exe $FX/libx.so; do
  le=0; [ "$(u8 "$f" 5)" = 1 ] && le=1
  $RE -x .reginfo "$f" | awk "$AWKF"'/^  0x/ {for (i = 2; i <= 5 && i < NF; i++) if (length($i) == 8) print $i}' |
    while read -r w; do if [ $le = 1 ]; then w=${w:6:2}${w:4:2}${w:2:2}${w:0:2}; fi; printf '0x%s\n' "$w"; done | tr '\n' ' ' > want
  echo >> want
  "$P" -reg "$f" | awk "$AWKF"'/^\t0x/ {for (i = 1; i <= NF; i++) printf "%s ", $i; print ""}' > got
  same "-reg $f against readelf -x .reginfo" want got
done

# -Dg against readelf -A: addresses, gp offsets, values, global names.
for f in $DYN; do
  $RE -AW "$f" | awk "$AWKF"'/^ (Reserved|Local) entries:/ {s = 1; next} /^ Global entries:/ {s = 2; next} /^ *$/ {next}
      s >= 1 && length($1) == 8 && $1 ~ /^[0-9a-f]+$/ {
        off = $2; sub(/\(gp\)/, "", off)
        if (s == 1) printf "%.0f %.0f %.0f\n", num("0x" $1), off, num("0x" $3)
        else printf "%.0f %.0f %.0f %s\n", num("0x" $1), off, num("0x" $3), $NF}' > want
  "$P" -Dg "$f" | awk "$AWKF"'/^\t\[0x/ {a = $1; gsub(/[\[\]:]/, "", a); off = $3; sub(/\(gp\)/, "", off)
      if (NF >= 4) {n = $4; gsub(/[\[\]]/, "", n); printf "%.0f %.0f %.0f %s\n", num(a), off, num($2), n}
      else printf "%.0f %.0f %.0f\n", num(a), off, num($2)}' > got
  same "-Dg $f against readelf -A" want got
done

# -hash against chains worked out from the section's words.
for f in $DYN; do
  le=0; [ "$(u8 "$f" 5)" = 1 ] && le=1
  read -r _ off size < <(sect "$f" .hash)
  (od -An -tx1 -v -j $((0x$off)) -N $((0x$size)) "$f" | tr -d ' \n' | fold -w8; echo) |
    while read -r w; do if [ $le = 1 ]; then w=${w:6:2}${w:4:2}${w:2:2}${w:0:2}; fi; echo $((0x$w)); done > words
  $RE --dyn-syms -W "$f" | awk "$AWKF"'$1 ~ /^[0-9]+:$/ {sub(/:$/, "", $1); n = (NF >= 8) ? $8 : ""; sub(/@.*/, "", n); print $1, n}' > names
  awk "$AWKF"'NR == FNR {nm[$1] = $2; next} {w[FNR - 1] = $1}
       END {nb = w[0]; nc = w[1]; printf "(hash table size = %.0f)\n", nb
            for (i = 0; i < nb; i++) {b = w[2 + i]; if (!b) continue; printf "%.0f %.0f %s\n", i, b, nm[b]
              c = w[2 + nb + b]; while (c) {printf "- %.0f %s\n", c, nm[c]; c = w[2 + nb + c]}}}' names words > want
  "$P" -hash "$f" | awk "$AWKF"'/hash table size/ {print $2 " " $3 " " $4 " " $5 " " $6; next}
      /^\t\[0x/ {i = $1; gsub(/[\[\]:]/, "", i); n = $3; gsub(/[\[\]]/, "", n); printf "%.0f %.0f %s\n", num(i), $2, n; next}
      /^ \t/ {n = $2; gsub(/[\[\]]/, "", n); printf "- %.0f %s\n", $1, n}' > got
  same "-hash $f against the section's words" want got
done

# The listings come in their fixed order whatever the order of the options.
"$P" -Dg -hash -L -c -t -reg -r -h -o -f "$FX/libx.so" | grep -o '\*\*\*[A-Z ]*\*\*\*' | uniq > got
# (.dynamic, section 3, comes before the string tables in index order.)
printf '%s\n' '***ELF HEADER***' '***PROGRAM HEADER***' '***SECTION HEADER***' '***RELOCATION ENTRIES***' '***REGISTER INFO***' \
  '***SYMBOL TABLE***' '***DYNAMIC SECTION***' '***STRING TABLE***' '***HASH SECTION***' '***GLOBAL OFFSET SECTION***' > want
same "listing order" want got

# -Dl and -Dc on hand-written sections; expected lines worked out by hand
# (.dynstr is "\0f\0"; .dynsym holds the null symbol and f).
mips-linux-gnu-gcc -shared -nostdlib -o ll.so "$(dirname "$0")/ll.s"
shoff=$(be32 ll.so 32)
sec() { $RE -SW ll.so | sed -E 's/^ *\[ *([0-9]+)\] */\1 /' | awk -v n="$1" '$2 == n {print $1}'; }
ll=$(sec .liblist); cf=$(sec .conflict); ds=$(sec .dynsym)
put32() {  # FILE OFFSET VALUE, big-endian
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($3 >> 24 & 255)) $(($3 >> 16 & 255)) $(($3 >> 8 & 255)) $(($3 & 255)))" |
    dd of="$1" bs=1 seek=$2 conv=notrunc status=none
}
[ "$(be32 ll.so $((shoff + 40 * ll + 28)))" = 1 ] && pass || fail "the link editor sets .liblist's info to 1"
"$P" -Dl ll.so | tail -n +5 > got
printf '.liblist\n\tf            Sep 13 12:26:40 2020 0x12345678 EXACT f\n' > want
same "-Dl follows the info field" want got
put32 ll.so $((shoff + 40 * ll + 28)) 7
"$P" -Dl ll.so | tail -n +5 > got
printf '.liblist\n\tf            Sep 13 12:26:40 2020 0x12345678 EXACT f\n\t             Jan  1 00:00:00 1970 0xdeadbeef IGNOR \n\tf            Jan  2 00:00:00 1970 0x00000001  NONE \n' > want
same "-Dl never past the section" want got
put32 ll.so $((shoff + 40 * cf + 24)) $ds
"$P" -Dc ll.so | tail -n +6 > got
printf '.conflict\n\t[%-27s]\n\t[%-27s]\n' f '' > want
same "-Dc names by the dynamic symbol table" want got

finish
