#!/bin/bash
# Relocatable links on whole inputs.  telmar -r of two gcc objects gives a
# COFF object whose external relocation entries, read by objdump, are the
# inputs' entries against the same names at the places the second object's
# sections moved to (the moves come from nm of the inputs and of the
# output); linked again with the start routine and the run-time, it runs
# under qemu as the direct link does.  An object with 70000 text
# relocations comes out with the overflow form (65535 in the header, flags
# 0x20000020, the count 70001 in the first entry) and links into a program
# whose 70000 words all hold the target's address.
set -u
telmar=$1 elfpatch=$2 src=$3
rt=$MIPS_BIN_DIR/minirt
cc="mips-linux-gnu-gcc -O2 -G0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -ffreestanding -fcommon
  -fno-reorder-functions -fno-merge-constants -Wa,-mdebug -c"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

$cc "$src/prog.c" -o prog.o && $cc "$src/helper.c" -o helper.o || exit 1
rm -f ab.o
"$telmar" -r -o ab.o prog.o helper.o > r.txt 2>&1 || { bad "telmar -r"; cat r.txt; }
[ -s r.txt ] && { bad "telmar -r printed"; cat r.txt; }

# Where helper.o's text and data start in ab.o's sections, from a global of
# each.
addr() { awk -v n="$2" '$3 == n { print $1 }' "$1"; }
objdump -b ecoff-bigmips -r ab.o > ab.rel 2> err.txt || bad "objdump -r ab.o"
[ -s err.txt ] && { bad "objdump -r complains"; cat err.txt; }
nm -t x helper.o > helper.nm; nm -t x --target=ecoff-bigmips ab.o > ab.nm
vma() { objdump -b ecoff-bigmips -h ab.o | awk -v n="$1" '$2 == n { print $4 }'; }
text_move=$((0x$(addr ab.nm helper_sum) - 0x$(vma .text) - 0x$(addr helper.nm helper_sum)))
data_move=$((0x$(addr ab.nm helper_buf) - 0x$(vma .data) - 0x$(addr helper.nm helper_buf)))
[ $text_move -gt 0 ] || bad "helper.o's text did not move ($text_move)"

# Entries against names: "section offset name", the inputs' moved.
externals() {  # objdump-r-output move-of-.text move-of-.data
  local line s="" off type name m
  while read -r line; do
    if [[ $line =~ ^RELOCATION\ RECORDS\ FOR\ \[(.*)\]: ]]; then s=${BASH_REMATCH[1]}; continue; fi
    read -r off type name <<< "$line"
    [[ $off =~ ^[0-9a-f]{8}$ && -n $name && $name != .* && $name != _gp ]] || continue
    m=0
    [ "$s" = .text ] && m=$2
    [ "$s" = .data ] && m=$3
    printf '%s %08x %s\n' "$s" $((16#$off + m)) "$name"
  done < "$1"
}
{ mips-linux-gnu-objdump -r prog.o > prog.rel && externals prog.rel 0 0
  mips-linux-gnu-objdump -r helper.o > helper.rel && externals helper.rel $text_move $data_move
} | sort > want.ext
externals ab.rel 0 0 | sort > got.ext
[ -s want.ext ] || bad "the inputs have no external entries"
cmp -s want.ext got.ext || { bad "external entries"; diff want.ext got.ext | head; }

# Entries against sections: as many in each section as the inputs had.
locals_per_section() {  # objdump-r-output...
  cat "$@" | awk '/^RELOCATION RECORDS FOR/ { s = $4; gsub(/[\[\]:]/, "", s); sub(/^\.rel/, "", s)
                             if (s == ".rodata") s = ".rdata"; next }
                  NF == 3 && $1 ~ /^[0-9a-f]+$/ && $3 ~ /^\./ { n[s]++ }
                  END { for (k in n) print k, n[k] }' | sort
}
[ "$(locals_per_section prog.rel helper.rel)" = "$(locals_per_section ab.rel)" ] ||
  { bad "local entries per section"; locals_per_section prog.rel helper.rel; locals_per_section ab.rel; }

# The relocatable output linked again runs as the direct link.
mips-linux-gnu-ld -e __start "$rt/start.o" prog.o helper.o "$rt/minirt.o" -o gnu.exe || exit 1
rm -f re.exe
if "$telmar" -elf -non_shared -e __start -o re.exe "$rt/start.o" ab.o "$rt/minirt.o" > l.txt 2>&1 &&
   mips-linux-gnu-readelf -l re.exe | grep -q " ABIFLAGS "; then
  qemu-mips ./gnu.exe > gnu.out; gs=$?
  qemu-mips ./re.exe > re.out; rs=$?
  [ -s gnu.out ] && cmp -s gnu.out re.out && [ $gs = $rs ] ||
    { bad "relinked program exits $rs (GNU's $gs)"; diff gnu.out re.out | head; }
else
  bad "link of ab.o"; cat l.txt
fi

# 70000 text relocations.
{ printf '\t.text\n\t.globl many\nmany:\n\t.rept 70000\n\t.word target\n\t.endr\n'
  printf '\t.data\n\t.globl target\ntarget:\t.word 7\n'; } > many.s
mips-linux-gnu-gcc -c -Wa,-mdebug many.s -o many.o || exit 1
rm -f manyr.o
"$telmar" -r -o manyr.o many.o > m.txt 2>&1 || { bad "telmar -r of 70000 entries"; cat m.txt; }
u16() { od -An -tu2 --endian=big -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -tu4 --endian=big -j "$2" -N 4 "$1" | tr -d ' '; }
nscns=$(u16 manyr.o 2) opthdr=$(u16 manyr.o 16)
found=0
for ((k = 0; k < nscns; k++)); do
  h=$((20 + opthdr + 40 * k))
  [ "$(head -c $((h + 5)) manyr.o | tail -c 5)" = .text ] || continue
  found=1
  nreloc=$(u16 manyr.o $((h + 32))) flags=$(u32 manyr.o $((h + 36))) relptr=$(u32 manyr.o $((h + 24)))
  [ "$nreloc" = 65535 ] || bad ".text s_nreloc $nreloc"
  [ "$flags" = $((0x20000020)) ] || bad ".text s_flags $(printf %x "$flags")"
  first=$(u32 manyr.o "$relptr")
  [ "$first" = 70001 ] || bad "first entry's r_vaddr $first"
done
[ $found = 1 ] || bad "no .text header in manyr.o"
rm -f many.exe
if "$telmar" -elf -non_shared -e many -o many.exe manyr.o > mm.txt 2>&1; then
  t=$(mips-linux-gnu-nm many.exe | awk '$3 == "target" { print $1 }')
  mips-linux-gnu-objcopy -O binary -j .text many.exe many.bin
  n=$(od -An -v -tx4 --endian=big many.bin | tr -s ' ' '\n' | grep -c "^$t\$")
  [ "$n" = 70000 ] || bad "$n of the 70000 words hold target ($t)"
else
  bad "link of manyr.o"; cat mm.txt
fi
[ $fail = 0 ] && echo "relocatable links ok"
exit $fail
