#!/bin/bash
# Non-PIC objects converted for dynamic outputs, end to end: programs linked
# by telmar into dynamic executables exit as GNU ld's static links of the
# same objects do; shared objects linked by telmar print under dlopen and
# under a GNU ld link against them what the same source linked statically
# prints; marlish -c finds nothing wrong in them; objdump shows calls
# through t9 with the gp reload, every gp-relative word landing in the GOT
# and the jump table's words plain text addresses that the run-time linker
# moves (R_MIPS_REL32, DT_TEXTREL); calls at
# the edge of a bal's reach and a GOT too large for 16-bit displacements
# take the forms they need and run.
set -u
telmar=$1 marlish=$2 src=$3
root=/usr/mips-linux-gnu
fail=0
bad() { echo "FAIL: $*"; fail=1; }
cc="mips-linux-gnu-gcc -O2 -fno-inline -mno-abicalls -fno-pic -march=mips1 -mfp32 -fcommon"
cc="$cc -fno-reorder-functions -fno-merge-constants -Wa,-mdebug -c"
# telmar's output apart from the gp-table notice of -G 8 objects.
said() { grep -v "^$telmar:\$\|does not have gp tables" "$1"; }
dis() {
  mips-linux-gnu-objdump -d ${2:-} --no-show-raw-insn "$1" |
    awk '/^ *[0-9a-f]+:\t/ { sub(/^ */, ""); gsub(/[ \t]+/, " "); sub(/ <.*/, ""); print }'
}

mips-linux-gnu-as -mips1 -mdebug -o start.o "$src/start.S" || bad "as start"
mips-linux-gnu-as -mips1 -mdebug -o gstart.o "$src/gstart.S" || bad "as gstart"
mips-linux-gnu-gcc "$src/dlmain.c" -o dlmain -ldl || bad "gcc dlmain"
mips-linux-gnu-gcc -O2 -DSTATIC -DNOWRITE "$src/usemain.c" "$src/lib.c" -o dlref || bad "gcc dlref"
mips-linux-gnu-gcc -O2 -DSTATIC "$src/usemain.c" "$src/lib.c" -o useref || bad "gcc useref"
dl_want=$(qemu-mips -L $root ./dlref)
use_want=$(qemu-mips -L $root ./useref)

# CONV_ALL=1 (by hand) adds the other rescheduling modes and the hazard
# check of every program and shared object.
modes=(-noreorg "")
[ -n "${CONV_ALL:-}" ] && { modes+=(-reorg1 -remove -noremove -noro); . "$(dirname "$0")/conv_hazards.sh"; }
for g in 0 8; do
  for f in prog helper; do $cc -ffreestanding -G $g "$src/$f.c" -o $f$g.o || bad "cc $f -G $g"; done
  $cc -G $g "$src/lib.c" -o lib$g.o || bad "cc lib -G $g"
  mips-linux-gnu-ld -e __start -o gnu$g gstart.o prog$g.o helper$g.o || bad "ld -G $g"
  qemu-mips ./gnu$g; want=$?
  for m in "${modes[@]}"; do
    exe=exe$g$m
    args=($m); [ "$m" = -noro ] && args+=(prog$g.o)
    "$telmar" -elf "${args[@]}" -I /lib/ld.so.1 -e __start -o $exe start.o prog$g.o helper$g.o > link.txt 2>&1 ||
      bad "telmar $exe"
    [ -n "$(said link.txt)" ] && { bad "telmar $exe says"; cat link.txt; }
    qemu-mips -L $root ./$exe; got=$?
    [ "$got" = "$want" ] || bad "$exe exits $got, GNU ld's $want"
    if [ -n "${CONV_ALL:-}" ]; then h=$(hazards $exe all); [ "$h" = 0 ] || bad "$exe: GNU as adds $h words"; fi
    so=libq$g$m.so
    args=($m); [ "$m" = -noro ] && args+=(lib$g.o)
    "$telmar" -elf "${args[@]}" -shared -init lib_init -fini lib_fini -soname $so -o $so lib$g.o > link.txt 2>&1 ||
      bad "telmar $so"
    [ -n "$(said link.txt)" ] && { bad "telmar $so says"; cat link.txt; }
    out=$(qemu-mips -L $root ./dlmain ./$so)
    [ "$out" = "$dl_want" ] || bad "dlopen $so: '$out', static '$dl_want'"
    if [ -n "${CONV_ALL:-}" ]; then h=$(hazards $so all); [ "$h" = 0 ] || bad "$so: GNU as adds $h words"; fi
    # Every word the converted code reads or writes through gp lies in the
    # GOT or, for the object's own statics, in its small data (gp as
    # .reginfo gives it: with small data it is not .got + 0x7ff0).
    gp=$(mips-linux-gnu-objdump -s -j .reginfo $so | awk '/^ [0-9a-f]+ / && ++n == 2 { print $3 }')
    mips-linux-gnu-readelf -SW $so | sed 's/^ *\[ *[0-9]*\] *//' |
      awk '$1 ~ /^\.(got|sdata|sbss|lit4|lit8)$/ { print $3, $5 }' > ranges.txt
    dis $so | awk -v gp=$((0x$gp)) '
      function hx(s,  i, v) { v = 0; s = tolower(s)
        for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        return v }
      FNR == NR { lo[++n] = hx($1); hi[n] = hx($1) + hx($2); next }
      $2 ~ /^(lw|sw|lh|lhu|lb|lbu|sh|sb|lwc1|swc1)$/ && $3 ~ /\(gp\)$/ {
        split($3, x, ","); sub(/\(gp\)/, "", x[2]); a = gp + x[2]; ok = 0
        for (k = 1; k <= n; k++) if (a >= lo[k] && a < hi[k]) ok = 1
        if (!ok) print "outside the GOT and small data:", $0 }' ranges.txt - > gpbad.txt
    [ -s gpbad.txt ] && { bad "$so reaches past its GOT"; head -5 gpbad.txt; }
    grep -q "lw [a-z0-9]*,-32[0-9]*(gp)" <(dis $so) || bad "$so: no GOT load"
  done
  # The checker finds nothing wrong, with and without -init and -fini; it
  # names DT_TEXTREL (the jump table's words) as a tag it does not handle.
  "$telmar" -elf -shared -o plain$g.so lib$g.o > link.txt 2>&1 || bad "telmar plain$g.so"
  for f in plain$g.so libq$g.so; do
    "$marlish" -c $f > check.txt 2>&1 || bad "marlish -c $f"
    [ "$(cat check.txt)" = "DT(0x16) not handled" ] || { bad "marlish -c $f says"; cat check.txt; }
  done
  # A program GNU ld links against the shared object uses its data.
  cp libq$g.so libq$g-gnu.so
  mips-linux-gnu-gcc "$src/usemain.c" -L. -lq$g-gnu -o use$g 2> /dev/null || bad "gcc against libq$g.so"
  out=$(qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" ./use$g)
  [ "$out" = "$use_want" ] || bad "use$g: '$out', static '$use_want'"
done

# Read-only data holding string addresses: their words need .rel.dyn entries
# against the section, R_MIPS_REL32 as the checker expects in an ELF file,
# and DT_TEXTREL, so that the run-time linker may write them; the checker
# finds no fault (the leading entry of zeros is no relocation) and names
# DT_TEXTREL as a tag its rewriting does not handle.
$cc -G 0 "$src/strs.c" -o strs.o || bad "cc strs"
"$telmar" -elf -shared -o strs.so strs.o > link.txt 2>&1 || { bad "telmar strs.so"; cat link.txt; }
[ "$(mips-linux-gnu-readelf -rW strs.so | awk '$3 == "R_MIPS_REL32" && $NF == ".rdata"' | wc -l)" = 3 ] ||
  bad "strs.so: the string pointers' relocations"
[ "$(mips-linux-gnu-readelf -rW strs.so | awk '$3 ~ /^R_MIPS/ { print $1, $2; exit }')" = "00000000 00000000" ] ||
  bad "strs.so: .rel.dyn does not begin with the entry of zeros"
mips-linux-gnu-readelf -d strs.so | grep -q '(TEXTREL) *0x0$' || bad "strs.so: no DT_TEXTREL"
"$marlish" -c strs.so > check.txt 2>&1 || bad "marlish -c strs.so: status"
[ "$(cat check.txt)" = "DT(0x16) not handled" ] || { bad "marlish -c strs.so says"; cat check.txt; }

# A program that takes the address of a procedure of a shared object: that
# procedure is bound at load (value 0 in .dynsym) while the others it calls
# keep their stubs' addresses, and the checker wants the values of the GOT
# symbols in ascending order.  The address the program holds is the
# library's own: 5 + 16 + 100 + 50.
$cc "$src/addrlib.c" -o addrlib.o || bad "cc addrlib"
$cc "$src/addrmain.c" -o addrmain.o || bad "cc addrmain"
"$telmar" -elf -shared -soname libaddr.so -o libaddr.so addrlib.o > link.txt 2>&1 || { bad "telmar libaddr.so"; cat link.txt; }
if "$telmar" -elf -I /lib/ld.so.1 -e __start -o addr start.o addrmain.o libaddr.so > link.txt 2>&1; then
  qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" ./addr; got=$?
  [ $got = 171 ] || bad "addr exits $got, want 171"
  mips-linux-gnu-readelf -W --dyn-syms addr | awk '$NF == "sum" && $8 == "UND" && $2 != "00000000"' | grep -q . &&
    bad "addr: sum is not bound at load"
  out=$("$marlish" -c -o addr.checked addr 2>&1) || bad "marlish -c addr: status"
  [ -z "$out" ] || { bad "marlish -c addr says"; echo "$out"; }
else
  bad "telmar addr"; cat link.txt
fi

# ---- the converted sequences (without rescheduling) ----
win() { awk -v t="$2" -v n="$3" 'index($0, t) == 1 { on = 1 } on && k < n { print; k++ }' "$1" | tr '\n' ';'; }
dis exe0-noreorg | sed 's/^[0-9a-f]*: //' > exe.dis
# The call of the static procedure in main's loop: t9 from the GOT, the
# delay-slot instruction, jalr, and gp back from its slot.
[ "$(grep -c '^jalr t9$' exe.dis)" -ge 1 ] || bad "exe: no call through t9"
seq=$(awk '/^lw t9,-?[0-9]+\(gp\)$/ { getline s; getline j; getline n1; getline r; getline n2
  print (j == "jalr t9" && n1 == "nop" && r ~ /^lw gp,[0-9]+\(sp\)$/ && n2 == "nop") ? "ok" : "bad" }' exe.dis | sort -u)
[ "$seq" = ok ] || bad "exe: call sequences '$seq'"
# The call of the external helper stays direct: the main-program rule.
grep -q '^jal ' exe.dis || bad "exe: the call of helper is not direct"
dis libq0-noreorg.so | sed 's/^[0-9a-f]*: //' > so.dis
# The jump table's words are text addresses as they stand, each with its
# R_MIPS_REL32 against .text (six cases): nothing is added after the load.
[ "$(win so.dis 'jr v0' 1)" = "jr v0;" ] || bad "so: no jump through the table"
grep -B3 '^jr v0$' so.dis | grep -q 'gp$' && bad "so: gp is added to the table's word"
[ "$(mips-linux-gnu-readelf -rW libq0-noreorg.so | awk '$3 == "R_MIPS_REL32" && $NF == ".text"' | wc -l)" = 6 ] ||
  bad "so: the jump table's relocations"
# The call of a static procedure within reach is a bal.
[ "$(grep -c '^bal ' so.dis)" -gt "$(grep -c '^addiu ra,t9,0$' so.dis)" ] || bad "so: no call made a bal"

# ---- a shared object's calls at the edge of a bal's reach ----
# far.s calls procedures 98300 and 98304 bytes on from the delay slot and as
# far back: the nearer of each pair by bal, the other through its GOT entry;
# its lui/addiu of _gp keep gp's own value, and no relocation names _gp. The
# nops its .space leaves make one block longer than any the rescheduler
# orders, copied as it stands.
mips-linux-gnu-as -mips1 -mdebug -o far.o "$src/far.s" || bad "as far"
for m in -noreorg ""; do
  f=libfar$m.so
  "$telmar" -elf $m -shared -o $f far.o > link.txt 2>&1 || bad "telmar $f"
  [ -n "$(said link.txt)" ] && { bad "telmar $f says"; cat link.txt; }
  # lib_sum(8) = (8 + 100) * 2, lib_get() = 3 * (5 + 7)
  out=$(qemu-mips -L $root ./dlmain ./$f)
  [ "$out" = "216 36" ] || bad "dlopen $f: '$out', want '216 36'"
  mips-linux-gnu-readelf -rW $f | grep -q '_gp' && bad "$f: a relocation names _gp"
done
f=libfar-noreorg.so
dis $f | grep -v ' nop$' > far.dis
gp=$((0x$(mips-linux-gnu-objdump -s -j .reginfo $f | awk '/^ [0-9a-f]+ / && ++n == 2 { print $3 }')))
mips-linux-gnu-objdump -s -j .got $f | awk '/^ [0-9a-f]+ / { print $1, $2, $3, $4, $5 }' |
  while read -r a w0 w1 w2 w3; do
    i=0; for w in $w0 $w1 $w2 $w3; do [[ $w =~ ^[0-9a-f]{8}$ ]] && echo $((0x$a + 4 * i)) $w; i=$((i + 1)); done
  done > got.txt
# The two instructions at a (hex) address.
at() { awk -v a="$1:" '$1 == a { on = 1 } on && k < 2 { $1 = ""; printf "%s;", substr($0, 2); k++ }' far.dis; }
# The calls among a procedure's first instructions, in order, each with the
# two instructions it reaches, straight or through the GOT entry it loads.
calls() {
  local a=$(mips-linux-gnu-nm $f | awk -v s="$1" '$3 == s { print $1 }') op x d
  awk -v a="$a:" '$1 == a { on = 1 } on && k++ < 14 && ($2 == "bal" || $3 ~ /^t9,-?[0-9]+\(gp\)$/) { print $2, $3 }' far.dis |
    while read -r op x; do
      if [ "$op" = bal ]; then echo "bal $(at $x)"
      else d=${x#t9,}; d=${d%(gp)}; echo "got $(at "$(awk -v a=$((gp + d)) '$1 == a { print $2 }' got.txt)")"; fi
    done | tr '\n' '|'
}
want="bal jr ra;addiu v0,a0,100;|got jr ra;sll v0,a0,0x1;|"
[ "$(calls lib_sum)" = "$want" ] || bad "lib_sum's calls: '$(calls lib_sum)', want '$want'"
want="got jr ra;addiu v0,a0,7;|bal sll v0,a0,0x1;jr ra;|"
[ "$(calls lib_get)" = "$want" ] || bad "lib_get's calls: '$(calls lib_get)', want '$want'"
grep -A4 ' lw t9,' far.dis | grep -c ' jalr t9$' | grep -qx 2 || bad "$f: the GOT calls' jalr"
hl=$(awk '$2 == "lui" && $3 ~ /^v1,/ { split($3, h, ","); getline; split($3, l, ","); print h[2], l[3] }' far.dis)
set -- $hl
[ $# = 2 ] && [ $(( ($1 << 16) + $2 )) = $gp ] || bad "$f: the _gp pair is '$hl', gp $gp"

# ---- a GOT past the reach of a 16-bit displacement ----
# 16400 exported words fill the GOT beyond 64 KB; each of the four loads
# reaches its word through a short GOT load or the six-word long one
# (nop, lui, ori, addu gp, lw, nop), as many long ones as -v counts.
awk 'BEGIN {
  print "\t.data"
  for (k = 0; k < 16400; k++) printf "\t.globl g%d\ng%d:\t.word %d\n", k, k, k
  print "\t.text\n\t.set noreorder\n\t.globl lib_sum\n\t.ent lib_sum\nlib_sum:"
  print "\tlw $2, g0\n\tlw $3, g8191\n\taddu $2, $2, $4\n\tlw $4, g16399\n\taddu $2, $2, $3\n\tjr $31"
  print "\taddu $2, $2, $4\n\t.end lib_sum\n\t.globl lib_get\n\t.ent lib_get\nlib_get:\n\tlw $2, g16398\n\tjr $31"
  print "\tnop\n\t.end lib_get" }' > big.s
mips-linux-gnu-as -mips1 -mdebug -o big.o big.s || bad "as big"
for m in -noreorg ""; do
  f=libbig$m.so
  "$telmar" -elf $m -shared -v -o $f big.o > link$m.txt 2>&1 || { bad "telmar $f"; cat link$m.txt; }
  # lib_sum(8) = 0 + 8191 + 8 + 16399, lib_get() = 16398
  out=$(qemu-mips -L $root ./dlmain ./$f)
  [ "$out" = "24598 16398" ] || bad "dlopen $f: '$out', want '24598 16398'"
done
long=$(sed -n 's/^\([0-9]*\) extended GOT code sequences generated$/\1/p' link-noreorg.txt)
short=$(sed -n 's/^\([0-9]*\) GP relative GOT code sequences generated$/\1/p' link-noreorg.txt)
[ -n "$long" ] && [ -n "$short" ] && [ $((long + short)) = 4 ] && [ "$long" -ge 1 ] ||
  bad "libbig: '$long' extended and '$short' short GOT sequences for 4 loads"
dis libbig-noreorg.so -z | sed 's/^[0-9a-f]*: //' | awk '
  $1 == "lui" && prev == "nop" { split($2, a, ","); r = a[1]; h = a[2]; getline; split($2, b, ",")
    if ($1 != "ori" || b[1] != r) next; l = b[3]; getline
    if ($0 != "addu " r "," r ",gp") next; getline
    if ($0 != "lw " r ",0(" r ")") next; getline
    if ($0 == "nop") print h, l }
  { prev = $0 }' > long.txt
[ "$(wc -l < long.txt)" = "$long" ] || bad "libbig: $(wc -l < long.txt) six-word GOT loads, -v counts '$long'"
while read -r h l; do
  d=$(( (h << 16 | l) & 0xffffffff )); [ $d -ge $((1 << 31)) ] && d=$((d - (1 << 32)))
  [ $d -ge -32768 ] && [ $d -lt 32768 ] && bad "libbig: a long GOT load of displacement $d"
done < long.txt
exit $fail
