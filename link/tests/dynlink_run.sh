#!/bin/bash
# Dynamic executables and shared objects written by telmar from
# cross-compiled objects: read by GNU readelf and objdump without a warning,
# their dynamic tags, GOT, symbols and relocations checked against the
# other views of the same file, run under qemu against the cross C
# library's run-time linker, and the restart after a wrong
# -extra_text_sections.
set -u
# The objects, the dlopen program, GNU ld's link and its shared object come
# built in $fx.
telmar=$1 marlish=$2 src=$3 fx=$4 elfpatch=$5
root=/usr/mips-linux-gnu
fail=0
bad() { echo "FAIL: $*"; fail=1; }
# readelf views cached by an earlier run in this folder describe old outputs.
find . -name '*.re-*' -delete
for f in start main twice x y stat d ud uses cstart np t m ft ftmain calls hi himain; do cp "$fx/$f.o" . || exit 1; done
cp "$fx/dl" "$fx/gnu.exe" "$fx/ftgnu.exe" "$fx/callsgnu.exe" "$fx/higgnu.exe" . || exit 1

# Each output reads without a warning, and its loadable segments keep
# their offsets congruent with their addresses modulo their alignment.
clean() {
  local f=$1
  mips-linux-gnu-readelf -h -l -S -s -r -d -A "$f" > /dev/null 2> warn.txt
  mips-linux-gnu-readelf -a -I -D -s "$f" > /dev/null 2>> warn.txt
  mips-linux-gnu-objdump -x "$f" > /dev/null 2>> warn.txt
  [ -s warn.txt ] && { bad "$f: readelf/objdump complain"; head -5 warn.txt; }
  re "$f" -l | awk "$H"' $1 == "LOAD" {
      off = hx($2); va = hx($3); al = hx($NF);
      if ((va - off) % al != 0 || (va - off) % 4096 != 0) print "misaligned", $0 }' > seg.txt
  [ -s seg.txt ] && { bad "$f: PT_LOAD offsets"; cat seg.txt; }
}
# readelf's views of a file, each read once (a relinked file drops them).
re() { [ -f "$1.re$2" ] || mips-linux-gnu-readelf -W $2 "$1" > "$1.re$2"; cat "$1.re$2"; }
dyn() { re "$1" -d | awk -v t="($2)" '$2 == t { print $3 }'; }
sec() { re "$1" -S | sed 's/\[ */[/' | awk -v n="$2" '$2 == n { print $'"${3:-4}"' }'; }
sym() { re "$1" --dyn-syms | awk -v n="$2" '$8 == n { print $2; exit }'; }
hex() { printf '%d' "0x$1"; }
# mawk has no strtonum: hexadecimal text (with or without 0x) to a number.
H='function hx(s,  i, v) { s = tolower(s); sub(/^0x/, "", s); v = 0
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v }'


# ---- a dynamic executable ----
"$telmar" -elf -v -I /lib/ld.so.1 -e __start -o prog start.o main.o twice.o > link.txt 2>&1 ||
  { bad "telmar prog"; cat link.txt; }
[ "$(grep -c 'GOT model' link.txt)" = 2 ] || bad "prog: one GOT-model line per layout"
clean prog
qemu-mips ./gnu.exe; want=$?
qemu-mips -L $root ./prog; got=$?
[ "$got" = "$want" ] || bad "prog exits $got, GNU ld's program $want"
tags=$(re prog -d | awk '/^ 0x/ { print $2 }' | tr -d '()' | tr '\n' ' ')
want_tags="MIPS_RLD_MAP MIPS_CONFLICTNO MIPS_RLD_VERSION HASH STRTAB SYMTAB STRSZ SYMENT PLTGOT MIPS_SYMTABNO MIPS_BASE_ADDRESS MIPS_LOCAL_GOTNO MIPS_GOTSYM MIPS_HIPAGENO MIPS_LIBLISTNO MIPS_FLAGS MIPS_UNREFEXTNO NULL "
[ "$tags" = "$want_tags" ] || bad "prog tags: $tags"
[ $(( $(dyn prog MIPS_RLD_MAP) )) = $(hex "$(sym prog __rld_obj_head)") ] || bad "DT_MIPS_RLD_MAP"
nsym=$(re prog --dyn-syms | awk '/.dynsym. contains/ { print $5 }')
[ "$(dyn prog MIPS_SYMTABNO)" = "$nsym" ] || bad "DT_MIPS_SYMTABNO $(dyn prog MIPS_SYMTABNO), .dynsym $nsym"
local_n=$(dyn prog MIPS_LOCAL_GOTNO); gotsym=$(( $(dyn prog MIPS_GOTSYM) ))
gotsize=$(( (4 * (local_n + nsym - gotsym) + 15) / 16 * 16 ))
[ $(hex "$(sec prog .got 6)") = $gotsize ] || bad ".got size $(sec prog .got 6), want $gotsize"
re prog -d | grep -q 'MIPS_FLAGS) *QUICKSTART$' || bad "DT_MIPS_FLAGS"
for s in HASH:.hash STRTAB:.dynstr SYMTAB:.dynsym PLTGOT:.got; do
  [ $(( $(dyn prog ${s%%:*}) )) = $(hex "$(sec prog ${s#*:})") ] || bad "DT_${s%%:*}"
done
re prog -l | awk '$1 == "LOAD" { print $3 }' > loads.txt
[ "$(tr '\n' ' ' < loads.txt)" = "0x00400000 0x100c0000 " ] || bad "segments at $(tr '\n' ' ' < loads.txt)"
# .dynsym: the null entry, the local symbols (section names, the -init and
# -fini stub labels), then the globals from sh_info on; the unreferenced
# ones (before DT_MIPS_GOTSYM) by value.
order() {
  local f=$1 info gs
  re $f --dyn-syms | awk '/.dynsym/ { on = 1; next } on && /^ *[0-9]+:/ { print } /^$/ { if (on) exit }' > dynsym.txt
  info=$(re $f -S | sed 's/\[ */[/' | awk '$2 == ".dynsym" { print $10 }')
  gs=$(( $(dyn $f MIPS_GOTSYM) ))
  awk -v info="$info" -v gotsym="$gs" "$H"'{ n = $1 + 0 }
    n == 0 && ($2 != "00000000" || $8 != "") { print "entry 0 not null" }
    n > 0 && n < info && ($5 != "LOCAL" || (substr($8, 1, 1) != "." && $8 != "__istart" && $8 != "__fstart")) {
      print "not a local section name or stub label:", $0 }
    n >= info && $5 != "GLOBAL" { print "local after sh_info:", $0 }
    n >= info && n < gotsym { v = hx($2); if (v < last) print "unreferenced out of order:", $0; last = v }' dynsym.txt > order.txt
  [ -s order.txt ] && { bad "$f: dynsym order"; cat order.txt; }
  [ "$info" = "$(( $(dyn $f MIPS_UNREFEXTNO) ))" ] || bad "$f: .dynsym sh_info $info"
}
order prog
# The hash table finds every symbol.
[ "$(mips-linux-gnu-readelf -D -s prog | grep -c ': [0-9a-f]\{8\} ')" -ge $((nsym - 1)) ] || bad "readelf -D -s"
# The GOT: entry 0 zero, the page entries, one global entry per symbol from
# DT_MIPS_GOTSYM with the symbol's value.
mips-linux-gnu-readelf -A prog > got.txt
awk '/Lazy resolver/ && $3 != "00000000" { print "entry 0:", $0 }' got.txt > gotbad.txt
awk '/Local entries/ { on = 1; next } /Global entries/ { on = 0 } on && /\(gp\)/ { print $3 }' got.txt > pages.txt
[ "$(tr '\n' ' ' < pages.txt)" = "00400000 00410000 100c0000 100d0000 " ] || bad "page entries $(tr '\n' ' ' < pages.txt)"
awk '/Global entries/ { on = 1; next } on && /\(gp\)/ { n++; if ($3 != $4) print "global entry", $0 } END { print n + 0 > "nglobal.txt" }' got.txt >> gotbad.txt
[ -s gotbad.txt ] && { bad "GOT"; cat gotbad.txt; }
[ "$(cat nglobal.txt)" = $((nsym - gotsym)) ] || bad "$(cat nglobal.txt) global GOT entries"

# Calls inside one converted object, to global and static procedures before
# and after their callers, land on each callee's first instruction: the
# program exits as GNU ld's static link of the same objects does.
"$telmar" -elf -I /lib/ld.so.1 -e __start -o calls start.o calls.o > link.txt 2>&1 || { bad "telmar calls"; cat link.txt; }
qemu-mips ./callsgnu.exe; want=$?
qemu-mips -L $root ./calls; st=$?
[ "$st" = "$want" ] || bad "calls exits $st, GNU ld's program $want"

# High halves sharing one low half, relocated in a static link, converted in
# a dynamic executable and in a shared object: each run exits as GNU ld's.
[ "$(mips-linux-gnu-objdump -r hi.o | awk '$2 == "R_MIPS_HI16" && p == "R_MIPS_HI16" { n++ } { p = $2 } END { print n + 0 }')" -ge 2 ] ||
  bad "hi.o has no high halves sharing a low half"
qemu-mips ./higgnu.exe; want=$?
"$telmar" -elf -non_shared -e __start -o hist start.o himain.o hi.o > link.txt 2>&1 || { bad "telmar hist"; cat link.txt; }
qemu-mips ./hist; st=$?
[ "$st" = "$want" ] || bad "hist exits $st, GNU ld's program $want"
"$telmar" -elf -I /lib/ld.so.1 -e __start -o hidyn start.o himain.o hi.o > link.txt 2>&1 || { bad "telmar hidyn"; cat link.txt; }
qemu-mips -L $root ./hidyn; st=$?
[ "$st" = "$want" ] || bad "hidyn exits $st, GNU ld's program $want"
"$telmar" -elf -shared -o libhi.so hi.o > link.txt 2>&1 || { bad "telmar libhi.so"; cat link.txt; }
"$telmar" -elf -I /lib/ld.so.1 -e __start -o hiso start.o himain.o ./libhi.so > link.txt 2>&1 || { bad "telmar hiso"; cat link.txt; }
qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" ./hiso; st=$?
[ "$st" = "$want" ] || bad "hiso exits $st, GNU ld's program $want"

# -init: __istart and DT_INIT at the stub, whose words carry gp - stub.
"$telmar" -elf -I /lib/ld.so.1 -e __start -init on_init -o prog_init start.o main.o twice.o > link.txt 2>&1 ||
  { bad "telmar -init"; cat link.txt; }
clean prog_init
a=$(( $(dyn prog_init INIT) ))
[ $a = $(hex "$(sym prog_init __istart)") ] || bad "__istart $(sym prog_init __istart), DT_INIT $a"
# gp is the sixth word of .reginfo: the second word of its second line.
gp=$(mips-linux-gnu-objdump -s -j .reginfo prog_init | awk '/^ [0-9a-f]+ / { if (++n == 2) { print $3; exit } }')
d=$(( (0x$gp - a) & 0xffffffff )); lo=$(( d & 0xffff ))
hi=$(( ((d - (lo >= 0x8000 ? lo - 0x10000 : lo)) >> 16) & 0xffff ))
words=$(mips-linux-gnu-objdump -d --start-address=$a --stop-address=$((a + 64)) prog_init |
  awk '/^ *[0-9a-f]+:/ { print $2 }' | tr '\n' ' ')
set -- $words
want=$(printf '%08x %08x 0399e021 27bdffd8 afbc0018 afbf0014' $((0x3c1c0000 + hi)) $((0x279c0000 + lo)))
[ "$1 $2 $3 $4 $5 $6" = "$want" ] || bad "stub head $1 $2 $3 $4 $5 $6, want $want"
[ "$8 $9 ${10} ${11} ${12} ${13} ${14} ${15} ${16}" = "00000000 0320f809 00000000 8fbf0014 8fbc0018 27bd0028 03e00008 00000000 00000000" ] ||
  bad "stub tail: $words"
[ "${7:0:4}" = 8f99 ] || bad "stub load of the procedure's GOT entry: $7"
# __istart is local among the section names, with no GOT entry.
order prog_init
re prog_init --dyn-syms | grep -q ' NOTYPE  LOCAL  DEFAULT PRC\[0xff01\] __istart$' || bad "prog_init: __istart not local"
mips-linux-gnu-readelf -A prog_init | grep -q ' __istart$' && bad "prog_init: __istart has a GOT entry"
qemu-mips -L $root ./prog_init; st=$?
[ "$st" = "$got" ] || bad "prog_init exits $st"

# ---- shared objects ----
mkdir -p so && cd so || exit 1
"$telmar" -elf -shared -o libx.so ../x.o > link.txt 2>&1 || { bad "telmar libx.so"; cat link.txt; }
clean libx.so
[ -f so_locations ] || bad "no so_locations"
[ "$(re libx.so -l | awk '$1 == "LOAD" { print $3 }' | tr '\n' ' ')" = "0x5fc00000 0x5fe00000 " ] ||
  bad "libx.so segments"
cp libx.so first.so
"$telmar" -elf -shared -o libx.so ../x.o > link.txt 2>&1 || bad "second link"
rm -f libx.so.re*
[ "$(re libx.so -l | awk '$1 == "LOAD" { print $3 }' | tr '\n' ' ')" = "0x5fc00000 0x5fe00000 " ] ||
  bad "the second link of libx.so moved"
re libx.so -d | grep -q 'Library soname: \[libx.so\]' || bad "DT_SONAME"
for t in MIPS_TIME_STAMP REL RELSZ RELENT; do [ -n "$(dyn libx.so $t)" ] || bad "no DT_$t"; done
# DT_MIPS_ICHECKSUM over the symbol names of .dynstr (after the empty
# string and the object's name) and the common sizes of .dynsym.
strsz=$(dyn libx.so STRSZ)
off=$(hex "$(sec libx.so .dynstr 5)")
commons=$(re libx.so --dyn-syms | awk '/.dynsym/ { on = 1; next } /^$/ { on = 0 } on && /^ *[0-9]+:/ { s += $3 } END { print s + 0 }')
sum=$(od -An -v -tu1 -j $((off + 9)) -N $((strsz - 9)) libx.so | tr -s ' \n' '\n' | grep -v '^$' |
  awk -v c="$commons" '{ c = (c * 33 + $1) % 4294967296 } END { printf "0x%x", c }')
[ $(( $(dyn libx.so MIPS_ICHECKSUM) )) = $((sum)) ] || bad "DT_MIPS_ICHECKSUM $(dyn libx.so MIPS_ICHECKSUM), want $sum"
# .rel.dyn: the null entry, then R_MIPS_REL32 entries by symbol index; one
# for .rodata (rtab's local procedure address, against .text).
re libx.so -r | awk '/^[0-9a-f]+  / { print $1, $2, $3 }' > rel.txt
n=$(wc -l < rel.txt)
[ $n = $(( $(dyn libx.so RELSZ) / 8 )) ] || bad "$n entries, DT_RELSZ $(dyn libx.so RELSZ)"
head -1 rel.txt | grep -q '^00000000 00000000 R_MIPS_NONE$' || bad "first entry not null"
tail -n +2 rel.txt | awk "$H"'$3 != "R_MIPS_REL32" { print "type", $0 } { s = int(hx($2) / 256); if (s < last) print "order", $0; last = s }' > relbad.txt
[ -s relbad.txt ] && { bad ".rel.dyn"; cat relbad.txt; }
ro=$(sec libx.so .rodata); rosz=$(sec libx.so .rodata 6)
[ -n "$ro" ] || bad "no .rodata"
awk -v lo=$(hex "${ro:-0}") -v hi=$(( $(hex "${ro:-0}") + $(hex "${rosz:-0}") )) "$H"'{ o = hx($1); if (o >= lo && o < hi) print }' rel.txt > rorel.txt
[ "$(awk '{ print $3 }' rorel.txt)" = R_MIPS_REL32 ] || { bad "the .rodata word's dynamic relocation"; cat rorel.txt; }
re libx.so -rW | awk -v o="$(awk '{ print $1 }' rorel.txt)" '$1 == o && $NF == ".text"' | grep -q . ||
  bad "the .rodata word is not relocated against .text"
# Allocated common and unresolved data symbol.
re libx.so --dyn-syms | awk '/.dynsym/ { on = 1; next } /^$/ { on = 0 } on' > xsyms.txt
grep -q ' 16 OBJECT  GLOBAL DEFAULT PRC\[0xff00\] shared_common$' xsyms.txt || bad "shared_common not an allocated common"
grep -q '00000000 .* UND missing$' xsyms.txt || bad "missing"
# marlish's check: it expects R_MIPS_REL32 in an ELF file and passes over
# the leading entry of zeros; other types are reported in run-length form.
# (The first entry was seen to be the zeros above: index i of the rest is
# relocation index i.)
types=$(tail -n +2 rel.txt | awk '{ print ($3 == "R_MIPS_NONE" ? 0 : ($3 == "R_MIPS_REL32" ? 3 : -1)) }' | tr '\n' ' ')
want_err=$(awk -v t="$types" 'BEGIN { n = split(t, a, " "); bad = 0; count = 0
  for (i = 1; i <= n; i++) { ty = a[i]; if (ty == 3) continue
    if (ty == bad) count++
    else if (count == 0) { printf "check: Error: unexpect relocation type %d at relocation index %d\n", ty, i; bad = ty }
    else { printf "check: Error: got %d of the previous bad type relocations\n", count + 1; count = 0 } }
  if (count) printf "check: Error: got %d of the previous bad type relocations\n", count }')
# The .rodata word makes DT_TEXTREL, a tag the checker names as one it
# does not handle.
want_err=$(printf '%s\n%s' "$want_err" "DT(0x16) not handled" | sed '/^$/d')
got_err=$("$marlish" -c -o checked.out libx.so 2>&1)
[ "$got_err" = "$want_err" ] || { bad "marlish -c libx.so"; echo "$got_err"; echo "want:"; echo "$want_err"; }

# A shared object that runs: no .rel.dyn; dlopen'd, and linked by GNU ld.
"$telmar" -elf -shared -o liby.so ../y.o > link.txt 2>&1 || { bad "telmar liby.so"; cat link.txt; }
clean liby.so
[ -z "$(re liby.so -S | grep rel.dyn)" ] || bad "liby.so has .rel.dyn"
out=$("$marlish" -c -o checked.out liby.so 2>&1) || bad "marlish -c liby.so: $out"
[ -z "$out" ] || bad "marlish -c liby.so: $out"
"$telmar" -elf -non_shared -e __start -o stat.exe ../start.o ../stat.o ../y.o > link.txt 2>&1 || bad "static link"
qemu-mips ./stat.exe; static=$?
res=$(qemu-mips -L $root ../dl); st=$?
set -- $res
[ $(( ($1 + $2) % 256 )) = "$static" ] && [ "$st" = 17 ] || bad "dlopen run: $res (status $st), static link $static"
mips-linux-gnu-gcc "$src/linked.c" -L. -ly -o linked 2> gccwarn.txt || bad "GNU ld link against liby.so"
[ -s gccwarn.txt ] && { bad "GNU ld warns"; cat gccwarn.txt; }
res=$(qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" ./linked); st=$?
[ "$res $st" = "33 4" ] || bad "linked run: $res $st"
# The same with -init and -fini: their stub labels among the local symbols,
# so the checker and GNU ld find nothing wrong, and the stubs run.
"$telmar" -elf -shared -init sq -fini cube -o libyi.so ../y.o > link.txt 2>&1 || { bad "telmar libyi.so"; cat link.txt; }
order libyi.so
out=$("$marlish" -c -o checked.out libyi.so 2>&1) && [ -z "$out" ] || bad "marlish -c libyi.so: $out"
mips-linux-gnu-gcc "$src/linked.c" -L. -l:libyi.so -o linkedi 2> gccwarn.txt || bad "GNU ld link against libyi.so"
[ -s gccwarn.txt ] && { bad "GNU ld warns on libyi.so"; cat gccwarn.txt; }
res=$(qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" ./linkedi); st=$?
[ "$res $st" = "33 4" ] || bad "linkedi run: $res $st"
# A shared object whose data holds its own addresses (a function table, data
# pointers) and a program whose data holds addresses in it: R_MIPS_REL32
# entries whose words the run-time linker completes, at once or lazily, to
# what GNU ld's static link of the same objects computes.
"$telmar" -elf -shared -o libft.so ../ft.o > link.txt 2>&1 || { bad "telmar libft.so"; cat link.txt; }
"$telmar" -elf -I /lib/ld.so.1 -e __start -o ftprog ../start.o ../ftmain.o ./libft.so > link.txt 2>&1 ||
  { bad "telmar ftprog"; cat link.txt; }
clean libft.so; clean ftprog
for f in libft.so ftprog; do
  [ "$(re $f -r | awk '/^[0-9a-f]+  / && $3 != "R_MIPS_NONE" && $3 != "R_MIPS_REL32"' | wc -l)" = 0 ] ||
    bad "$f: a dynamic relocation other than R_MIPS_REL32"
done
[ "$(re libft.so -r | grep -c R_MIPS_REL32)" -ge 5 ] || bad "libft.so: too few R_MIPS_REL32 entries"
qemu-mips ../ftgnu.exe; want_ft=$?
for env in "" "-E LD_BIND_NOW=1"; do
  qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" $env ./ftprog; st=$?
  [ "$st" = "$want_ft" ] || bad "ftprog $env exits $st, GNU ld's static link $want_ft"
done
cd ..

# ---- the library list: DT_NEEDED under DT_SONAME in link order, the
# merged DT_RPATH, .liblist, the flags, and the quickstart check ----
rm -rf ll && mkdir -p ll/sub && cd ll || exit 1
"$telmar" -elf -shared -rpath B:C -o liby.so ../y.o > link.txt 2>&1 || { bad "ll liby.so"; cat link.txt; }
"$telmar" -elf -shared -rpath C:D -soname libv.so -set_version sgi1.0:sgi2.0 -o sub/other.so ../y.o > link.txt 2>&1 ||
  { bad "ll other.so"; cat link.txt; }
cp sub/other.so sub/libv.so
"$telmar" -elf -I /lib/ld.so.1 -e __start -rpath A:B -no_library_replacement -o prog ../start.o ../main.o ../twice.o \
  ./liby.so -exact_version sub/other.so > link.txt 2>&1 || { bad "ll prog"; cat link.txt; }
clean prog
[ "$(re prog -d | awk '$2 == "(NEEDED)" { print $5 }' | tr '\n' ' ')" = "[liby.so] [libv.so] " ] || bad "ll DT_NEEDED"
re prog -d | grep -q 'Library rpath: \[A:B:C:D\]$' || bad "ll DT_RPATH"
re prog -d | grep -q 'MIPS_FLAGS) *QUICKSTART NO_LIBRARY_REPLACEMENT$' || bad "ll DT_MIPS_FLAGS"
[ "$(dyn prog MIPS_LIBLISTNO)" = 2 ] && [ $(( $(dyn prog MIPS_LIBLIST) )) = $(hex "$(sec prog .liblist)") ] ||
  bad "ll DT_MIPS_LIBLIST"
# Each record: the library's own time stamp and checksum, the version's last
# component, the flag in force when it was read.
mips-linux-gnu-readelf -W -d -A prog | awk '/.liblist. contains/ { on = 1; getline; next } on && NF { print } !NF { on = 0 }' > ll.txt
for k in 0:liby.so:liby.so:NONE 1:libv.so:sub/other.so:EXACT_MATCH; do
  IFS=: read -r n name file flag <<< "$k"
  ts=$(re "$file" -d | awk '$2 == "(MIPS_TIME_STAMP)" { print $5 }')
  ck=$(dyn "$file" MIPS_ICHECKSUM)
  awk -v n="$n:" -v want="$name $ts $ck" -v flag="$flag" '$1 == n && ($2 " " $3 " " $4) == want && $6 == flag { ok = 1 }
    END { exit !ok }' ll.txt || { bad "ll record $n"; cat ll.txt; }
done
ver=$(awk '$1 == "1:" { print $5 }' ll.txt)
[ "$(dd if=prog bs=1 skip=$(( $(hex "$(sec prog .dynstr 5)") + ${ver:-0} )) count=7 2> /dev/null | tr '\0' '|')" = "sgi2.0|" ] ||
  bad "ll version string"
[ "$(awk '$1 == "0:" { print $5 }' ll.txt)" = 0 ] || bad "ll no version"
# The run-time linker finds both libraries through the library path.
qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD:$PWD/sub" ./prog; st=$?
[ "$st" = "$got" ] || bad "ll prog exits $st"
# A program that reads and writes a shared object's word and its allocated
# common of 16 bytes through GOT entries holding their addresses there.
"$telmar" -elf -shared -o libd.so ../d.o > link.txt 2>&1 || { bad "ll libd.so"; cat link.txt; }
"$telmar" -elf -I /lib/ld.so.1 -e __start -o pd ../start.o ../ud.o ./libd.so > link.txt 2>&1 || { bad "ll pd"; cat link.txt; }
clean pd
for s in value c16; do
  g=$(mips-linux-gnu-readelf -A pd | awk -v n=$s '/Global entries/ { on = 1 } on && $NF == n { print $3 }')
  [ "$g" = "$(sym libd.so $s)" ] || bad "ll pd GOT entry of $s: $g, libd.so's $(sym libd.so $s)"
done
# libd.so holds c16 as an allocated common: no conflict, and the program's
# unallocated common carries no value the run-time linker could take for
# an address.
[ "$(dyn pd MIPS_CONFLICTNO)" = 0 ] || bad "ll pd has conflicts"
re pd --dyn-syms | grep -q ' 00000000 \+8 OBJECT  GLOBAL DEFAULT  COM c16$' || bad "ll pd c16 in .dynsym"
for env in "" "-E LD_BIND_NOW=1"; do
  qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" $env ./pd; st=$?
  [ "$st" = 42 ] || bad "ll pd $env exits $st"
done
# Calls bound to liby.so are converted into calls through t9 loaded from
# their GOT entries, which hold liby.so's addresses.
"$telmar" -elf -I /lib/ld.so.1 -e __start -o pu ../start.o ../uses.o ./liby.so > link.txt 2>&1 || { bad "ll pu"; cat link.txt; }
clean pu
mips-linux-gnu-objdump -d --no-show-raw-insn pu | awk '{ print $2, $3 }' > calls.txt
for s in sq cube; do
  acc=$(mips-linux-gnu-readelf -A pu | awk -v n=$s '/Global entries/ { on = 1 } on && $NF == n { print $2 }')
  grep -qx "lw t9,${acc:-none}" calls.txt || { bad "ll pu call of $s through $acc"; cat calls.txt; }
  g=$(mips-linux-gnu-readelf -A pu | awk -v n=$s '/Global entries/ { on = 1 } on && $NF == n { print $3 }')
  [ "$g" = "$(sym liby.so $s)" ] || bad "ll pu GOT entry of $s: $g, liby.so's $(sym liby.so $s)"
done
# An archive after liby.so that also defines sq and cube is not loaded
# (its table of contents in the form pass 1 searches).
rm -f liby.a && ar --target=ecoff-bigmips rcs liby.a ../y.o || bad "ar"
"$telmar" -elf -I /lib/ld.so.1 -e __start -o pa ../start.o ../uses.o ./liby.so liby.a > link.txt 2>&1 || { bad "ll pa"; cat link.txt; }
re pa --dyn-syms | grep -q ' FUNC    GLOBAL DEFAULT  UND sq$' || bad "ll pa: sq loaded from the archive"
# With -Q the same calls keep GOT entries holding the stubs' own values.
"$telmar" -elf -I /lib/ld.so.1 -e __start -Q -o pq ../start.o ../uses.o ./liby.so > link.txt 2>&1 || { bad "ll pq"; cat link.txt; }
for s in sq cube; do
  g=$(mips-linux-gnu-readelf -A pq | awk -v n=$s '/Global entries/ { on = 1 } on && $NF == n { print $3 }')
  [ -n "$g" ] && [ "$g" = "$(sym pq $s)" ] && [ "$g" != "$(sym liby.so $s)" ] || bad "ll pq GOT entry of $s: $g"
done
# libw.so needs liby.so: without it on the link line quickstart goes, with
# -transitive_link it is found in -L's directory, against another liby.so
# the checksums differ.
"$telmar" -elf -shared -o libw.so ../twice.o ./liby.so > link.txt 2>&1 || { bad "ll libw.so"; cat link.txt; }
"$telmar" -elf -I /lib/ld.so.1 -e __start -o q1 ../start.o ../main.o ../twice.o ./libw.so > link.txt 2>&1 || bad "ll q1"
grep -qx './libw.so: INFO: "liby.so" specified in the "./libw.so"'"'"'s liblist was not specified in the link-line -- NON-QUICKSTART ' link.txt ||
  { bad "ll q1 message"; cat link.txt; }
re q1 -d | grep -q 'MIPS_FLAGS) *NONE$' || bad "ll q1 keeps quickstart"
"$telmar" -elf -I /lib/ld.so.1 -e __start -transitive_link -L. -hidden_symbol add3 -o q2 ../start.o ../main.o ../twice.o ./libw.so > link.txt 2>&1 ||
  bad "ll q2"
grep -q 'INFO: "liby.so" specified in the "./libw.so"'"'"'s liblist was not specified in the link-line, will perform transitive-link $' link.txt ||
  { bad "ll q2 message"; cat link.txt; }
[ "$(re q2 -d | awk '$2 == "(NEEDED)" { print $5 }' | tr '\n' ' ')" = "[libw.so] [liby.so] " ] || bad "ll q2 DT_NEEDED"
re q2 -d | grep -q 'MIPS_FLAGS) *QUICKSTART$' || bad "ll q2 flags"
# twice is the link's own and libw.so's: listed in .conflict by its
# .dynsym index; add3 is hidden.
tw=$(re q2 --dyn-syms | awk '$8 == "twice" { sub(":", "", $1); print $1 }')
mips-linux-gnu-readelf -W -d -A q2 | awk '/.conflict. contains/ { on = 1; getline; next } on && NF { print $2, $4 } !NF { on = 0 }' > conf.txt
[ "$(cat conf.txt)" = "$tw twice" ] && [ "$(dyn q2 MIPS_CONFLICTNO)" = 1 ] || { bad "ll q2 .conflict"; cat conf.txt; }
[ "$(dyn prog MIPS_CONFLICTNO)" = 0 ] || bad "ll prog has conflicts"
re q2 --dyn-syms | grep -q ' FUNC    LOCAL  DEFAULT .* add3$' || bad "ll q2 add3 not local"
"$telmar" -elf -shared -soname liby.so -o liby2.so ../x.o > link.txt 2>&1 || bad "ll liby2.so"
"$telmar" -elf -I /lib/ld.so.1 -e __start -transitive_link -o q3 ../start.o ../main.o ../twice.o ./libw.so ./liby2.so > link.txt 2>&1 ||
  bad "ll q3"
grep -q 'INFO: "liby.so" specified in the "./libw.so"'"'"'s liblist does not match the one specified in the link-line -- NON-QUICKSTART$' link.txt ||
  { bad "ll q3 message"; cat link.txt; }
re q3 -d | grep -q 'MIPS_FLAGS) *NONE$' || bad "ll q3 keeps quickstart"
# The C library under its two names: libn.so needs "libc.so", the link names
# "/usr/lib/libc.so.1" with the same time stamp and checksum.
"$telmar" -elf -shared -soname libc.so -o c1.so ../y.o > link.txt 2>&1 || bad "ll c1.so"
"$telmar" -elf -shared -soname /usr/lib/libc.so.1 -o c2.so ../y.o > link.txt 2>&1 || bad "ll c2.so"
for f in c1.so c2.so; do "$elfpatch" $f set-tag 0x70000002 0x12345678 || bad "elfpatch $f"; done
[ -n "$(dyn c1.so MIPS_ICHECKSUM)" ] && [ "$(dyn c1.so MIPS_ICHECKSUM)" = "$(dyn c2.so MIPS_ICHECKSUM)" ] ||
  bad "ll c1.so and c2.so checksums differ"
"$telmar" -elf -shared -o libn.so ../twice.o ./c1.so > link.txt 2>&1 || bad "ll libn.so"
"$telmar" -elf -I /lib/ld.so.1 -e __start -o q4 ../start.o ../main.o ./libn.so ./c2.so > link.txt 2>&1 || bad "ll q4"
[ -s link.txt ] && { bad "ll q4 reports"; cat link.txt; }
re q4 -d | grep -q 'MIPS_FLAGS) *QUICKSTART$' || bad "ll q4 lost quickstart"
[ "$(re q4 -d | awk '$2 == "(NEEDED)" { print $5 }' | tr '\n' ' ')" = "[libn.so] [/usr/lib/libc.so.1] " ] || bad "ll q4 DT_NEEDED"
cd ..

# ---- against a shared object built by GNU ld (file libgx.so, DT_SONAME
# libx.so) and one by telmar with -init and -fini: an ordinary non-PIC
# program, converted, calls their procedures and reads and writes their
# data; its entry gets gp from the prologue the conversion gives it ----
rm -rf gx && mkdir -p gx/rt && cd gx || exit 1
cp "$fx/libgx.so" . && cp "$fx/libgx.so" rt/libx.so || exit 1
"$telmar" -elf -shared -init t_init -fini t_fini -o libt.so ../t.o > link.txt 2>&1 || { bad "gx libt.so"; cat link.txt; }
for t in INIT FINI; do [ $(( $(dyn libt.so $t) )) != 0 ] || bad "gx libt.so DT_$t"; done
"$telmar" -elf -I /lib/ld.so.1 -e __start -o np ../cstart.o ../np.o ./libt.so -ignore_version ./libgx.so > link.txt 2>&1 ||
  { bad "gx np"; cat link.txt; }
clean np
[ "$(re np -d | awk '$2 == "(NEEDED)" { print $5 }' | tr '\n' ' ')" = "[libt.so] [libx.so] " ] || bad "gx DT_NEEDED"
# GNU ld writes no time stamp or checksum: the record holds zeros.
[ -z "$(dyn libgx.so MIPS_TIME_STAMP)$(dyn libgx.so MIPS_ICHECKSUM)" ] || bad "gx: GNU ld wrote a time stamp"
mips-linux-gnu-readelf -W -d -A np | awk '/.liblist. contains/ { on = 1; getline; next } on && NF { print } !NF { on = 0 }' > ll.txt
ts=$(re libt.so -d | awk '$2 == "(MIPS_TIME_STAMP)" { print $5 }')
awk -v want="0: libt.so $ts $(dyn libt.so MIPS_ICHECKSUM) 0 NONE" '$0 ~ /^ *0:/ { $1 = $1; ok = $0 == want } END { exit !ok }' ll.txt &&
  awk '$1 == "1:" && $2 == "libx.so" && $3 == "1970-01-01T00:00:00" && $4 == 0 && $5 == 0 && $6 == "IGNORE_INT_VER" { ok = 1 }
    END { exit !ok }' ll.txt || { bad "gx .liblist"; cat ll.txt; }
# The procedures are undefined at their stubs in .text; their GOT entries
# hold the addresses their libraries give them.
text=$(hex "$(sec np .text)"); tend=$(( text + $(hex "$(sec np .text 6)") ))
for k in tmul:libt.so gadd:libgx.so c16_addr:libgx.so gv:libgx.so c16:libgx.so; do
  s=${k%%:*} lib=${k#*:}
  g=$(re np -A | awk -v n=$s '/Global entries/ { on = 1 } on && $NF == n { print $3 }')
  [ -n "$g" ] && [ "$g" = "$(sym $lib $s)" ] || bad "gx GOT entry of $s: $g, $lib's $(sym $lib $s)"
  case $s in c16) continue ;; gv) re np --dyn-syms | grep -q ' 00000000 \+0 OBJECT  GLOBAL DEFAULT  UND gv$' ||
    bad "gx gv not an undefined object"; continue ;; esac
  re np --dyn-syms | grep -q " FUNC    GLOBAL DEFAULT  UND $s\$" || bad "gx $s not an undefined function"
  v=$(( 0x$(sym np $s) ))
  [ $v -ge $text ] && [ $v -lt $tend ] || bad "gx $s at $(sym np $s), not a stub in .text"
done
# Each stub reads GOT entry 0 into t9, $ra into t7 and its .dynsym index
# into t8, as GNU ld's own stubs in the shared fixtures' dyn_exe do.
mips-linux-gnu-objdump -d -j .MIPS.stubs "$MIPS_BIN_DIR/fixtures/dyn_exe" |
  awk '/^ *[0-9a-f]+:\t/ { print $3, $4; if (++n == 3) exit }' > gnustub.txt
[ "$(wc -l < gnustub.txt)" = 3 ] || bad "no stubs in dyn_exe"
mips-linux-gnu-objdump -d -j .text np > npdis.txt
for s in tmul gadd c16_addr; do
  v=$(( 0x$(sym np $s) )); i=$(re np --dyn-syms | awk -v n=$s '$8 == n { sub(":", "", $1); print $1 }')
  awk -v at="$(printf '%x:' $v)" '$1 == at { on = 1 } on && /^ *[0-9a-f]+:\t/ { print $3, $4; if (++n == 4) exit }' npdis.txt > stub.txt
  { head -3 stub.txt | cmp -s - gnustub.txt && [ "$(sed -n 4p stub.txt)" = "li t8,$i" ]; } ||
    { bad "gx stub of $s"; cat stub.txt gnustub.txt; }
done
# c16 is the program's common of 8 bound to libx.so's 16 bytes of .bss: an
# unallocated common of value 0, and a conflict (not an allocated common).
re np --dyn-syms | grep -q ' 00000000 \+8 OBJECT  GLOBAL DEFAULT  COM c16$' || bad "gx c16 in .dynsym"
mips-linux-gnu-readelf -W -d -A np | awk '/.conflict. contains/ { on = 1; getline; next } on && NF { print $4 } !NF { on = 0 }' > conf.txt
[ "$(cat conf.txt)" = c16 ] || { bad "gx .conflict"; cat conf.txt; }
out=$("$marlish" -c -o checked.out np 2>&1) && [ -z "$out" ] || bad "marlish -c np: $out"
# Calls and data accesses of the library symbols go through their GOT
# entries, with no absolute address of theirs left in the text.
for s in tmul gadd c16_addr gv c16; do
  acc=$(re np -A | awk -v n=$s '/Global entries/ { on = 1 } on && $NF == n { print $2 }')
  grep -q "lw	[a-z0-9]*,${acc:-none}$" npdis.txt || bad "gx np: no load of $s's GOT entry at $acc"
done
# It runs, binding lazily and at once: 42 + (42 + 0 + 6) + the 7 written
# to c16 read back through libx.so's address + (4 + 3) + gv's 6.
for env in "" "-E LD_BIND_NOW=1"; do
  qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD:$PWD/rt" $env ./np; st=$?
  [ "$st" = 110 ] || bad "gx np $env exits $st"
done

# An undefined symbol of a shared object pulls the archive member that
# defines it.
"$telmar" -elf -shared -o libxm.so ../x.o > link.txt 2>&1 || bad "gx libxm.so"
rm -f libm.a && ar --target=ecoff-bigmips rcs libm.a ../m.o || bad "ar"
"$telmar" -elf -I /lib/ld.so.1 -e __start -o pm ../start.o ../main.o ../twice.o ./libxm.so libm.a > link.txt 2>&1 ||
  { bad "gx pm"; cat link.txt; }
re pm --dyn-syms | grep -q ' OBJECT  GLOBAL DEFAULT PRC\[0xff02\] missing$' || bad "gx pm: missing not loaded from libm.a"

# Damaged copies of libt.so: cut, counts, table addresses, a bucket and a
# symbol name out of range.  Each ends in telmar's message and status 1.
hoff=$(hex "$(sec libt.so .hash 5)"); hash=$(hex "$(sec libt.so .hash)"); dsym=$(hex "$(sec libt.so .dynsym)")
nbucket=$(od -An -tu1 -j $hoff -N4 libt.so | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
# The System V ABI's hash of a name.
sysv() { local s=$1 h=0 g i c; for ((i = 0; i < ${#s}; i++)); do printf -v c '%d' "'${s:i:1}"
  h=$(( (h << 4) + c )); g=$(( h & 0xf0000000 )); (( g )) && h=$(( h ^ (g >> 24) )); h=$(( h & ~g & 0xffffffff )); done; echo $h; }
tm=$(re libt.so --dyn-syms | awk '$8 == "tmul" { sub(":", "", $1); print $1 }')
sz=$(stat -c %s libt.so)
for c in cut:$(hex "$(sec libt.so .dynsym 5)") cut:$((sz / 2)) tag:0x70000011:0x10000000 tag:10:0x7fffffff \
    tag:14:0x7ffffff0 word:$((hash + 4)):0x7fffffff \
    word:$((hash + 8 + 4 * ($(sysv tmul) % ${nbucket:-1}))):0x7ffffff0 word:$((dsym + 16 * ${tm:-0})):0x7ffffff0; do
  IFS=: read -r kind a b <<< "$c"
  if [ $kind = cut ]; then head -c $a libt.so > bad.so; else cp libt.so bad.so; fi
  [ $kind = tag ] && { "$elfpatch" bad.so set-tag $a $b || bad "elfpatch $c"; }
  [ $kind = word ] && { "$elfpatch" bad.so set-word $a $b || bad "elfpatch $c"; }
  "$telmar" -elf -I /lib/ld.so.1 -e __start -o bad.out ../cstart.o ../np.o ./bad.so ./libgx.so > bad.txt 2>&1; st=$?
  [ $st = 1 ] && [ "$(wc -l < bad.txt)" -ge 2 ] && ! grep -q 'ERROR: AddressSanitizer\|runtime error' bad.txt ||
    { bad "damaged libt.so ($c): status $st"; head -5 bad.txt; }
  cat bad.txt >> allbad.txt
done
for m in '^Object file format error in: ./bad.so: hash chain outside its table$' '^assertion failed: ' \
    "^\\./bad\\.so: get_shared_info can't read Elf header$"; do
  grep -q "$m" allbad.txt || bad "damaged libt.so: no line $m"
done
cd ..

# ---- a wrong -extra_text_sections starts the link again, once, with what
# it observed; a telmar in the current directory and on PATH is never run ----
printf '#!/bin/sh\ntouch "%s/impostor_ran"\nexit 0\n' "$PWD" > telmar && chmod +x telmar
rm -f impostor_ran
PATH="$PWD:$PATH" "$telmar" -elf -v -I /lib/ld.so.1 -e __start -extra_text_sections 2 -o prog_x start.o main.o twice.o > link.txt 2>&1 ||
  { bad "restart link"; cat link.txt; }
# The first run stops at its second layout, the run it starts does both.
[ "$(grep -c 'GOT model' link.txt)" = 3 ] || bad "$(grep -c 'GOT model' link.txt) GOT-model lines: no restart?"
[ -e impostor_ran ] && bad "a telmar from PATH or the current directory ran"
cmp -s prog prog_x || bad "the restarted link differs from a link without the option"
exit $fail
