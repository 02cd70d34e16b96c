#!/usr/bin/env bash
# Guards the speed work: a small generation of the benchmark inputs linked by
# telmar (from objects and from an archive), listed by pellow -h -r and
# assembled by ostrel must give the same bytes as the recorded checksums.
#
#   outputs_guard.sh TELMAR OSTREL PELLOW MKBIG MKSYMT SRCDIR SUMS [record]
#
# The inputs are compiled here with relative names so the objects do not
# depend on the build folder; their checksum is recorded too, so a changed
# cross compiler is told apart from a changed output.  What the programs
# say on standard error is part of their output and summed with it.  The time stamp of
# ostrel's COFF header (bytes 4..7) is zeroed before summing.
# -pipe: otherwise the assembler records the name of a temporary file.
set -eu
telmar=$1 ostrel=$2 pellow=$3 mkbig=$4 mksymt=$5 src=$6 sums=$7 mode=${8:-check}
nobj=16
work=$PWD/outputs_guard.work
rm -rf "$work"
mkdir -p "$work"
cd "$work"
bash "$src/bench/telmar/gen.sh" "$nobj" .
# The programs run by their bare names, so what they print does not name
# the build folder.
mkdir bin
ln -s "$telmar" bin/telmar
ln -s "$ostrel" bin/ostrel
ln -s "$pellow" bin/pellow
PATH=$work/bin:$PATH
cp "$src/testsupport/minirt/minirt.c" "$src/testsupport/fixtures/start.S" .
cc="mips-linux-gnu-gcc -pipe -O1 -G8 -mno-abicalls -fno-pic -march=mips1 -mfp32 -ffreestanding -fcommon"
cc="$cc -fno-reorder-functions -fno-merge-constants -Wa,-mdebug -c"
rtflags="-pipe -O2 -G0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -ffreestanding"
rtflags="$rtflags -fno-reorder-functions -fno-merge-constants -Wa,-mdebug -c"
objs=(main.o)
for ((k = 0; k < nobj; k++)); do objs+=("obj$k.o"); done
printf '%s\n' main.c obj*.c | xargs -P 4 -n 7 $cc
mips-linux-gnu-gcc $rtflags minirt.c -o minirt.o
mips-linux-gnu-gcc $rtflags start.S -o start.o
ar --target=ecoff-bigmips rcs libgen.a "${objs[@]:1}"

sum() { sha256sum | cut -c1-64; }
{
  echo "inputs $(cat start.o "${objs[@]}" minirt.o | sum)"
  telmar -elf -non_shared -e __start -o objs.exe start.o "${objs[@]}" minirt.o 2> objs.msg
  echo "telmar-objects $(cat objs.exe objs.msg | sum)"
  telmar -elf -non_shared -e __start -o arch.exe start.o main.o libgen.a minirt.o 2> arch.msg
  echo "telmar-archive $(cat arch.exe arch.msg | sum)"
  telmar -non_shared -Y -e __start -o coff.exe start.o "${objs[@]}" minirt.o 2> coff.msg
  echo "telmar-coff $(cat coff.exe coff.msg | sum)"
  echo "pellow-h-r $(pellow -h -r libgen.a 2>&1 | sum)"
  "$mkbig" 6000 big.G
  printf 'file 1 "big.c"\nendfile\n' > big.sym
  "$mksymt" big.sym big.T
  for o in "" -O2; do
    ostrel $o -o big.o big.G 2> big.msg
    printf '\0\0\0\0' | dd of=big.o bs=1 seek=4 conv=notrunc status=none
    echo "ostrel${o:+-}${o#-} $(cat big.o big.msg | sum)"
  done
} > got.sums
if [ "$mode" = record ]; then
  cp got.sums "$sums"
  cat got.sums
  exit 0
fi
if [ "$(head -1 got.sums)" != "$(head -1 "$sums")" ]; then
  echo "the cross compiler gives other inputs than those the sums were recorded from:"
  diff "$sums" got.sums || true
  exit 1
fi
if diff "$sums" got.sums; then
  echo "all $(wc -l < got.sums) outputs are byte-identical to the recorded ones"
else
  echo "outputs differ from the recorded ones"
  exit 1
fi
