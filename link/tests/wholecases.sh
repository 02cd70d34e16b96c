#!/bin/bash
# telmar on whole links of gcc objects: the memory map of -m worked out by
# hand from the inputs' and the output's section headers, the object list of
# -M with archive members, the output file's name, mode and execute bits,
# a jump into another 256 MB region, a REFHI/REFLO pair whose rounding must
# survive, half-word and gp-relative fields that overflow, and truncated or
# corrupted inputs, which end in telmar's own message and status 1 (never a
# crash or a sanitizer report).
set -u
telmar=$1 fx=$2
fail=0
bad() { echo "FAIL: $*"; fail=1; }
cc="mips-linux-gnu-gcc -O0 -G0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -fcommon -Wa,-mdebug -c"
start=$fx/start.o
cp "$fx/fx1_g8.o" fx1.o && cp "$fx/fx2_g8.o" fx2.o && cp "$start" start.o || exit 1

# ---- -m: the System V memory map ----
# Output sections from objdump -h of the output; each input's contribution
# in object order, its size rounded up to 16 as MIPS COFF sections are.
"$telmar" -m -non_shared -e __start -o pm start.o fx1.o fx2.o > map.txt 2> map.err || bad "-m link"
{
  printf '\t\tLINK EDITOR MEMORY MAP\n\n'
  printf '\noutput\t\tinput\t\tvirtual'
  printf '\nsection\t\tsection\t\taddress\t\tsize\n'
  declare -A vma=() size=()
  while read -r n s v; do vma[$n]=$((16#$v)) size[$n]=$((16#$s)); done \
    < <(objdump -b ecoff-bigmips -h pm | awk '/^ *[0-9]+ \./ { print $2, $3, $4 }')
  for sec in .text .rdata .data .sdata .sbss .bss; do
    [ -n "${vma[$sec]:-}" ] || continue
    printf '\n%-8.8s\t\t\t%08.2lx\t%08.2lx\n' $sec ${vma[$sec]} ${size[$sec]}
    at=${vma[$sec]}
    in=$sec
    [ $sec = .rdata ] && in=.rodata
    for o in start.o fx1.o fx2.o; do
      s=$(mips-linux-gnu-objdump -h $o | awk -v n=$in '$2 == n { print $3 }')
      [ -n "${s:-}" ] && [ $((16#$s)) -gt 0 ] || continue
      printf '\t\t%-8.8s\t%08.2lx\t%08.2lx %s\n' $in $at $((16#$s)) $o
      at=$((at + (16#$s + 15) / 16 * 16))
    done
    # fx1.o's one common, bss_words, goes behind the objects' .bss.
    [ $sec = .bss ] && printf '\t\t%-8.8s\t%08.2lx\t%08.2lx (common)\n' .bss $at \
      $((16#$(mips-linux-gnu-nm -S fx1.o | awk '$4 == "bss_words" { print $2 }')))
  done
} > map.want
cmp -s map.want map.txt || { bad "-m map"; diff map.want map.txt | head -20; }

# ---- -M: members of one archive listed under one archive line ----
printf 'int a1(void) { return 1; }\n' > a.c
printf 'int b1(void) { return 2; }\n' > b.c
printf 'int a1(void), b1(void);\nint main(void) { return a1() + b1(); }\n' > m.c
for f in a b m; do $cc $f.c -o $f.o || exit 1; done
rm -f lib.a && ar --target=ecoff-bigmips rcs lib.a a.o b.o || exit 1
"$telmar" -M -non_shared -e __start -o pM start.o m.o lib.a > bsd.txt 2> bsd.err || { bad "-M link"; cat bsd.err; }
printf 'start.o\nm.o\nlib.a\n\ta.o\n\tb.o\n' > bsd.want
cmp -s bsd.want bsd.txt || { bad "-M list"; diff bsd.want bsd.txt; }

# ---- output files ----
mkdir -p def && cd def || exit 1
printf 'old' > a.out
"$telmar" -non_shared -e __start ../start.o ../m.o ../lib.a > /dev/null 2>&1 || bad "link without -o"
[ "$(od -An -tx1 -N2 a.out | tr -d ' ')" = 0160 ] || bad "a.out is not the new program"
[ "$(ls -A | tr '\n' ' ')" = "a.out " ] || bad "left behind: $(ls -A)"
cd .. || exit 1
printf 'old' > prog750 && chmod 0750 prog750
"$telmar" -non_shared -e __start -o prog750 start.o m.o lib.a > /dev/null 2>&1 || bad "link over 0750"
[ "$(stat -c %a prog750)" = 750 ] || bad "mode $(stat -c %a prog750), want 750"
rm -f unres
"$telmar" -non_shared -e __start -o unres start.o m.o > unres.err 2>&1 && bad "unresolved link ends with 0"
[ -e unres ] && [ $((0$(stat -c %a unres) & 0111)) = 0 ] || bad "unresolved output: $(stat -c %A unres 2> /dev/null)"
grep -qx a1 unres.err || { bad "unresolved names"; cat unres.err; }
printf 'old' > kept && chmod 0755 kept
"$telmar" -non_shared -e __start -o kept start.o m.o missing.o > /dev/null 2>&1 && bad "link of a missing file ends with 0"
[ "$(cat kept)" = old ] && [ "$(stat -c %a kept)" = 755 ] || bad "a failed link changed the earlier output"

# ---- a jump into another 256 MB region: a counted error ----
printf '\t.text\n\t.globl __start\n__start:\n\tjal far\n\tnop\n\t.space 0x2000\n\t.globl far\nfar:\tjr $31\n\tnop\n' > j.s
mips-linux-gnu-gcc -mno-abicalls -fno-pic -c -Wa,-mdebug j.s -o j.o || exit 1
rm -f pj
"$telmar" -non_shared -T 0ffff000 -D 20000000 -e __start -o pj j.o > j.err 2>&1
st=$?
from=$(nm --target=ecoff-bigmips pj 2> /dev/null | awk '$3 == "__start" { print $1 }')
to=$(nm --target=ecoff-bigmips pj 2> /dev/null | awk '$3 == "far" { print $1 }')
want=$(printf "jump relocation out-of-range, bad object file produced, can't jump from 0x%x to 0x%x" 0x$from 0x$to)
[ $st = 1 ] || bad "far jump: status $st"
grep -qF "$want" j.err || { bad "far jump message"; echo "want: $want"; cat j.err; }
[ -e pj ] && [ $((0$(stat -c %a pj) & 0111)) = 0 ] || bad "far jump output: $(stat -c %A pj 2> /dev/null)"

# ---- relocation fields on a whole link ----
# zero and one are absolute symbols of defs.o, so D is 0 for the REFHI/REFLO
# pair and 1 for the REFHALF; far lies 40000 bytes above gp (.sdata holds
# nothing before it but 72752 bytes, gp is .sdata's start + 0x7ff0).
printf '\t.globl zero\n\t.set zero, 0\n\t.globl one\n\t.set one, 1\n\t.section .sdata,"aw"\n\t.space 72752\n\t.globl far\nfar:\t.word 0\n' > defs.s
{
  printf '\t.set noreorder\n\t.text\n\t.globl __start\n__start:\n'
  printf '\tlui $4, %%hi(zero+0x12338000)\n\taddiu $4, $4, %%lo(zero+0x12338000)\n'   # fields 0x1234, 0x8000
  printf '\tlw $5, %%gprel(far)($gp)\n\tjr $31\n\tnop\n'
  printf '\t.data\n\t.reloc 0, R_MIPS_16, one\n\t.half 0x7fff\n\t.word _gp\n'
} > rc.s
for f in defs rc; do mips-linux-gnu-gcc -mno-abicalls -fno-pic -c -Wa,-mdebug $f.s -o $f.o || exit 1; done
rm -f prc
"$telmar" -non_shared -e __start -o prc rc.o defs.o > rc.out 2> rc.err
st=$?
f0=$fail fail=0
words() { objdump -b ecoff-bigmips -s -j "$2" "$1" 2> /dev/null | awk '/^ [0-9a-f]+ / { print $2, $3, $4; exit }'; }
sdata=$(objdump -b ecoff-bigmips -h prc 2> /dev/null | awk '$2 == ".sdata" { print $4 }')
far=$(nm --target=ecoff-bigmips prc 2> /dev/null | awk '$3 == "far" { print $1 }')
[ $((16#${far:-0} - 16#${sdata:-0} - 0x7ff0)) = 40000 ] || bad "layout: far 0x$far, .sdata at 0x$sdata"
# lui $4,0x1234; addiu $4,$4,-0x8000 unchanged; lw $5,0x9c40($gp), the low half of 40000.
[ "$(words prc .text)" = "3c041234 24848000 8f859c40" ] || bad "text words: $(words prc .text)"
# 0x7fff + 1 stored truncated as 0x8000.
[ "$(words prc .data | cut -c1-4)" = 8000 ] || bad "REFHALF: $(words prc .data)"
[ $st = 1 ] || bad "field overflows: status $st"
[ -e prc ] && [ $((0$(stat -c %a prc) & 0111)) = 0 ] || bad "overflow output: $(stat -c %A prc 2> /dev/null)"
grep -qx 'rc.o: half word relocation out-of-range' rc.err || bad "REFHALF message"
grep -qx 'gp relocation out-of-range errors have occured and bad object file produced (corrective action must be taken)' rc.err ||
  bad "gp range message"
printf 'GP rc.o\ngp relocation out-of-range for small data or bss by,\n     %10d in the positive direction,\n     %10d in the negative direction.\n' \
  7233 0 > rc.want
cmp -s rc.want rc.out || { bad "gp summary"; diff rc.want rc.out; }
grep -q 'no global pointer reference' rc.err && bad "_gp is referred to"
[ $fail = 0 ] || cat rc.err
fail=$((fail | f0))

# ---- malformed inputs ----
# Each ends with status 1, "telmar:" and a message of telmar's own (the
# ELF reader's refusal where the object library finds the fault first).
malformed() {  # what expected-text-or-"" files...
  local st what=$1 text=$2
  shift 2
  rm -f pbad
  "$telmar" -non_shared -e __start -o pbad start.o "$@" > bad.out 2> bad.err
  st=$?
  if [ $st != 1 ] || [ "$(head -1 bad.err)" != "$telmar:" ] || [ -z "$(tail -n +2 bad.err)" ] ||
     grep -qE 'Sanitizer|runtime error|AddressSanitizer' bad.err; then
    bad "$what: status $st"; head -5 bad.err
  elif [ -n "$text" ] && ! grep -qF "$text" bad.err; then
    bad "$what: no \"$text\""; head -5 bad.err
  fi
}
sz=$(stat -c %s fx1.o)
for n in 0 20 51 60 300 1200 $((sz - 1)); do
  head -c $n fx1.o > cut.o
  malformed "fx1.o cut to $n bytes" "" cut.o fx2.o
done
# Patch a 32-bit big-endian word of a copy.
poke() {  # file offset value
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 >> 24 & 255)) $(($3 >> 16 & 255)) $(($3 >> 8 & 255)) $(($3 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
off_of() {  # file section
  mips-linux-gnu-readelf -SW "$1" | sed 's/^ *\[ *[0-9]*\] //' | awk -v n="$2" '$1 == n { print $4; exit }'
}
rel=$((16#$(off_of fx1.o .rel.text)))
md=$((16#$(off_of fx1.o .mdebug)))
cp fx1.o c1.o && poke c1.o $((rel + 4)) $(((0xffff << 8) | 2))   # a symbol index far beyond the table
malformed "relocation entry with symbol 0xffff" "c1.o: bad relocation entry (symbol index)" c1.o fx2.o
cp fx1.o c2.o && poke c2.o $((md + 32)) 0x7ffffff0                # isymMax
malformed "symbolic header with 0x7ffffff0 local symbols" "" c2.o fx2.o
cp fx1.o c3.o && poke c3.o $((md + 36)) 0x7ffffff0                # cbSymOffset
malformed "local symbols beyond the file" "" c3.o fx2.o
cp fx1.o c4.o && poke c4.o $((md + 72)) 0x7fff0000                # ifdMax
malformed "0x7fff0000 file descriptors" "" c4.o fx2.o
# A COFF object of telmar's own (-r) with a relocation entry past its
# section and a symbolic header count too large.
"$telmar" -r -o r.o fx1.o fx2.o > /dev/null 2>&1 || bad "telmar -r"
u32() { od -An -tu4 --endian=big -j "$2" -N 4 "$1" | tr -d ' '; }
opthdr=$(od -An -tu2 --endian=big -j 16 -N 2 r.o | tr -d ' ')
relptr=$(u32 r.o $((20 + opthdr + 24)))   # first section's relocations
cp r.o c5.o && poke c5.o "$relptr" 0x7ffffff0
malformed "COFF relocation entry past its section" "c5.o: bad relocation entry (r_vaddr)" c5.o
symptr=$(u32 r.o 8)
cp r.o c6.o && poke c6.o $((symptr + 64)) 0x7ffffff0                # issExtMax
malformed "COFF symbolic header with a huge count" "c6.o: can't read external string table" c6.o
# The second file descriptor's local symbols out of the table.
fd=$(u32 r.o $((symptr + 76)))
cp r.o c8.o && poke c8.o $((fd + 72 + 16)) 0x7ffffff0               # isymBase
malformed "file descriptor's isymBase" "c8.o: bad isymBase in file table entry" c8.o
cp r.o c8.o && poke c8.o $((fd + 72 + 20)) 0x7ffffff0               # csym
malformed "file descriptor's csym" "c8.o: bad csym in file table entry" c8.o
# The last entry of the text made a REFHI: nothing follows to pair it with.
h=$((20 + opthdr))
n=$(od -An -tu2 --endian=big -j $((h + 32)) -N 2 r.o | tr -d ' ')
last=$((relptr + 8 * (n - 1) + 4))
w=$(u32 r.o $last)
cp r.o c7.o && poke c7.o $last $(((w & ~(15 << 1)) | (4 << 1)))
malformed "a last REFHI" "c7.o: missing REFLO relocation entry" c7.o
[ $fail = 0 ] && echo "whole-link cases ok"
exit $fail
