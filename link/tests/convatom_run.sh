#!/bin/bash
# Code past MIPS I inside MIPS I objects (gcc -march=mips1 puts its atomics
# there inside ".set mips2"), linked by telmar as dynamic programs and as
# shared objects under a program, run under qemu beside GNU ld's static
# link of the same objects, in both byte orders:
#   atoms   every atomic form (atoms.c) at -O0 .. -Os: ll/sc loops of 8, 16
#           and 32 bits, sync; no word of the converted code between an ll
#           and its sc touches memory or calls (objdump's reading), no
#           "internal" message; convcheck finds nothing in the shared objects;
#   likely  every branch-likely form (likely.S) with slots that the way not
#           taken must not see, rescheduled and with -noreorg; convcheck
#           finds nothing, and finds a branch-likely written as the same
#           branch (the output patched);
#   pairs   loads whose register the next word reads, as such objects hold
#           them (pairs.S: gcc -O2's spilled high half reloaded right before
#           the ll that adds the low half, a load read at once inside
#           ".set mips2", a return's load of ra right before jr ra; and
#           atoms.c's fenced() at -O0: the ll's base loaded right before
#           it), rescheduled and with -noreorg: no assertion, the programs
#           run as GNU's; the same return in an object of MIPS I code alone
#           reads the old ra there: refused, naming object and procedure;
#   refused a table of words no MIPS I level has, each in a procedure of
#           its own: status 1, no output, the object, procedure and
#           instruction named, no assertion.
set -u
telmar=$1 convcheck=$2 elfpatch=$3 src=$4 start=$5
. "$(dirname "$0")/runlib.sh"

# llsc tag file: between each ll and the next sc of the converted code no
# load, store, sync, call or jump.
llsc() {
  local n
  n=$(mips-linux-gnu-objdump -d -m mips:isa32 "$2" | awk '
    $3 == "ll" { inside = 1; lls++; next }
    $3 == "sc" { inside = 0; next }
    inside && $3 ~ /^(l[bhw]u?|lw[lr]|s[bhw]|sw[lr]|lwc1|swc1|sync|jalr?|bal|j|jr|syscall|break)$/ {
      print "bad " $0 }
    END { print "lls " lls + 0 }')
  grep '^bad' <<< "$n" && bad "$1: a word between ll and sc touches memory or transfers"
  [ "$(sed -n 's/^lls //p' <<< "$n")" -gt 0 ] || bad "$1: no ll in the converted code"
}

for order in eb el; do
  use_order $order
  d=atom_$order
  rm -rf $d && mkdir $d || exit 1
  dyn="-elf -I /lib/ld.so.1 -e __start"
  libc=$root/lib/libc.so.6
  $cc $flags -c "$start" -o $d/dynstart.o &&
    $cc -O1 $flags -c "$src/atommain.c" -o $d/atommain.o &&
    $cc -O1 $flags -c "$src/likelymain.c" -o $d/likelymain.o &&
    $cc $flags -c "$src/likely.S" -o $d/likely.o || { bad "$order: cc"; continue; }

  # ---- atomics at every level ----
  for O in -O0 -O1 -O2 -O3 -Os; do
    tag="$order atoms $O"
    $cc $O $flags -c "$src/atoms.c" -o $d/atoms$O.o 2> /dev/null || { bad "$tag: cc"; continue; }
    $cc -static -o $d/atoms$O.gnu $d/atommain.o $d/atoms$O.o 2> /dev/null &&
      $q ./$d/atoms$O.gnu > $d/atoms$O.want 2>&1 && [ -s $d/atoms$O.want ] || { bad "$tag: GNU's program"; continue; }
    link "$tag program" - $dyn -o $d/atoms$O.exe $d/dynstart.o $d/atommain.o $d/atoms$O.o $libc &&
      run "$tag program" $d atoms$O.exe $d/atoms$O.want && llsc "$tag program" $d/atoms$O.exe
    link "$tag shared object" $d/libatoms$O.dump -elf -shared -o $d/libatoms$O.so $d/atoms$O.o &&
      "$telmar" $dyn -o $d/atomsover$O.exe $d/dynstart.o $d/atommain.o $d/libatoms$O.so $libc > $d/over.txt 2>&1 &&
      run "$tag under a program" $d atomsover$O.exe $d/atoms$O.want && llsc "$tag shared object" $d/libatoms$O.so
  done

  # ---- branch-likely ----
  $cc -static -o $d/likely.gnu $d/likelymain.o $d/likely.o 2> /dev/null &&
    $q ./$d/likely.gnu > $d/likely.want 2>&1 && [ -s $d/likely.want ] || { bad "$order: GNU's likely"; continue; }
  for mode in "" -noreorg; do
    tag="$order likely${mode:- rescheduled}"
    link "$tag program" $d/likely$mode.dump $mode $dyn -o $d/likely$mode.exe $d/dynstart.o $d/likelymain.o \
      $d/likely.o $libc && run "$tag program" $d likely$mode.exe $d/likely.want
    link "$tag shared object" $d/liblikely$mode.dump $mode -elf -shared -o $d/liblikely$mode.so $d/likely.o &&
      "$telmar" $dyn -o $d/likelyover$mode.exe $d/dynstart.o $d/likelymain.o $d/liblikely$mode.so $libc \
        > $d/over.txt 2>&1 && run "$tag under a program" $d likelyover$mode.exe $d/likely.want
  done
  # No branch-likely is left in the converted code.
  for f in $d/likely.exe $d/liblikely.so; do
    mips-linux-gnu-objdump -d -m mips:isa32 $f | grep -E '	(beq|bne|blez|bgtz|bltz|bgez)l	' &&
      bad "$order: a branch-likely left in $f"
  done

  # ---- loads read by the next word, as the objects hold them ----
  $cc $flags -c "$src/pairs.S" -o $d/pairs.o && $cc -O1 $flags -c "$src/pairsmain.c" -o $d/pairsmain.o &&
    $cc -static -o $d/pairs.gnu $d/pairsmain.o $d/pairs.o 2> /dev/null &&
    $q ./$d/pairs.gnu > $d/pairs.want 2>&1 && [ -s $d/pairs.want ] || { bad "$order: GNU's pairs"; continue; }
  for mode in "" -noreorg; do
    tag="$order pairs${mode:- rescheduled}"
    link "$tag program" $d/pairs$mode.dump $mode $dyn -o $d/pairs$mode.exe $d/dynstart.o $d/pairsmain.o \
      $d/pairs.o $libc && run "$tag program" $d pairs$mode.exe $d/pairs.want
    link "$tag shared object" $d/libpairs$mode.dump $mode -elf -shared -o $d/libpairs$mode.so $d/pairs.o &&
      "$telmar" $dyn -o $d/pairsover$mode.exe $d/dynstart.o $d/pairsmain.o $d/libpairs$mode.so $libc \
        > $d/over.txt 2>&1 && run "$tag under a program" $d pairsover$mode.exe $d/pairs.want
  done
  printf '\t.text\n\t.set noreorder\n\t.globl mi_ret\n\t.ent mi_ret\nmi_ret:\n\taddiu $sp,$sp,-24\n\tsw $31,20($sp)\n\tjal mi_leaf\n\tnop\n\tlw $31,20($sp)\n\tjr $31\n\taddiu $sp,$sp,24\n\t.end mi_ret\n\t.ent mi_leaf\nmi_leaf:\n\tjr $31\n\tli $2,3\n\t.end mi_leaf\n' \
    > $d/miret.S
  $cc $flags -c $d/miret.S -o $d/miret.o || { bad "$order: cc miret"; continue; }
  for mode in "" -noreorg; do
    rm -f $d/miret.so
    out=$("$telmar" $mode -elf -shared -o $d/miret.so $d/miret.o 2>&1); st=$?
    runs=$((runs + 1))
    if [ $st != 1 ] || [ -e $d/miret.so ]; then bad "$order miret$mode: telmar status $st (want 1, no output): $out"
    elif ! grep -q "miret.o: word 0x03e00008 at .text+0x14 (procedure mi_ret) reads the register the load before it loads" <<< "$out"; then
      bad "$order miret$mode: the refusal: $out"
    fi
  done

  # ---- words refused ----
  while IFS='|' read -r name isa insn want; do
    [ -z "$name" ] && continue
    printf '\t.text\n\t.set noreorder\n\t.globl w_%s\n\t.ent w_%s\nw_%s:\n\tnop\n\t.set push\n\t.set %s\n\t%s\n\t.set pop\n\tjr $31\n\tnop\n1:\tjr $31\n\tnop\n\t.end w_%s\n' \
      "$name" "$name" "$name" "$isa" "$insn" "$name" > $d/w_$name.S
    $cc $flags -c $d/w_$name.S -o $d/w_$name.o 2> $d/w_$name.as || { bad "$order $name: as: $(head -2 $d/w_$name.as)"; continue; }
    rm -f $d/w_$name.so
    out=$("$telmar" -elf -shared -o $d/w_$name.so $d/w_$name.o 2>&1); st=$?
    runs=$((runs + 1))
    if [ $st != 1 ] || [ -e $d/w_$name.so ]; then bad "$order $name: telmar status $st (want 1, no output): $out"
    elif ! grep -q "w_$name.o: procedure w_$name, word 0x[0-9a-f]* at offset 0x4: $want" <<< "$out"; then bad "$order $name: the refusal: $out"
    elif grep -qi 'assertion\|internal' <<< "$out"; then bad "$order $name: $out"; fi
  done <<'TABLE'
lwu|mips3|lwu $2,0($4)|lwu is an instruction past MIPS I
movn|mips4|movn $2,$4,$5|movn is an instruction past MIPS I
movz|mips4|movz $2,$4,$5|movz is an instruction past MIPS I
teq|mips2|teq $4,$5|teq is an instruction past MIPS I
tgei|mips2|tgei $4,3|tgei is an instruction past MIPS I
ldc1|mips2|ldc1 $f0,0($4)|ldc1 is an instruction past MIPS I
sdc1|mips2|sdc1 $f0,0($4)|sdc1 is an instruction past MIPS I
sqrt|mips2|sqrt.s $f0,$f2|sqrt.s is an instruction past MIPS I
pref|mips4|pref 0,0($4)|pref is an instruction past MIPS I
maddfp|mips4|madd.s $f0,$f2,$f4,$f6|madd.s is an instruction past MIPS I
roundw|mips2|round.w.s $f0,$f2|round.w.s is an instruction past MIPS I
mul|mips32|mul $2,$4,$5|mul is an instruction past MIPS I
clz|mips32|clz $2,$4|clz is an instruction past MIPS I
madd|mips32|madd $4,$5|madd is an instruction past MIPS I
ext|mips32r2|ext $2,$4,3,5|ext is an instruction past MIPS I
ins|mips32r2|ins $2,$4,3,5|ins is an instruction past MIPS I
seb|mips32r2|seb $2,$4|seb is an instruction past MIPS I
wsbh|mips32r2|wsbh $2,$4|wsbh is an instruction past MIPS I
rotr|mips32r2|rotr $2,$4,7|rotr is an instruction past MIPS I
rdhwr|mips32r2|rdhwr $3,$29|rdhwr is an instruction past MIPS I
seh|mips32r2|seh $2,$4|seh is an instruction past MIPS I
clo|mips32|clo $2,$4|clo is an instruction past MIPS I
maddu|mips32|maddu $4,$5|maddu is an instruction past MIPS I
msub|mips32|msub $4,$5|msub is an instruction past MIPS I
msubu|mips32|msubu $4,$5|msubu is an instruction past MIPS I
rotrv|mips32r2|rotrv $2,$4,$5|rotrv is an instruction past MIPS I
di|mips32r2|di $2|di is an instruction past MIPS I
sdbbp|mips32|sdbbp|sdbbp is an instruction past MIPS I
bltzall|mips2|bltzall $4,1f|bltzall is an instruction past MIPS I
bgezall|mips2|bgezall $4,1f|bgezall is an instruction past MIPS I
likelysp|mips2|beql $4,$5,1f; addiu $2,$29,16|a branch-likely whose delay slot names sp
likelyslot|mips2|beql $4,$5,1f; bnel $4,$0,1f|a branch-likely whose delay slot holds a transfer
TABLE
done

# convcheck finds a branch-likely written as the same branch: lk_beql's bne
# made a beq.
d=atom_eb
set -- $(mips-linux-gnu-objdump -d $d/liblikely-noreorg.so 2> /dev/null |
         awk '/<lk_beql>:/ { on = 1 } on && $3 == "bne" { sub(":", "", $1); print $1, "0x" $2; exit }')
if [ $# = 2 ] && "$elfpatch" $d/liblikely-noreorg.so set-word 0x$1 $(printf '0x%08x' $(($2 ^ 0x04000000))) > /dev/null; then
  "$convcheck" $d/liblikely-noreorg.dump $d/liblikely-noreorg.so > $d/patched.chk 2>&1; st=$?
  [ $st = 1 ] && grep -q 'lk_beql\|not written as the opposite branch' $d/patched.chk ||
    { bad "checker: convcheck exits $st on a branch-likely written as the same branch"; cat $d/patched.chk; }
else
  bad "checker: no bne in lk_beql to patch"
fi

[ $fail = 0 ] && echo "$runs runs as GNU's or refused as they should be, conversions checked"
exit $fail
