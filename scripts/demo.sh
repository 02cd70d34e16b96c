#!/usr/bin/env bash
# Set up, make an optimised build, and run what of the tool chain exists on
# bundled examples: kimber prints a binary ucode program as text ucode,
# rebuilding its expression trees and showing the source line of each
# statement; palvin compiles procedures from ucode to binasm, ostrel
# assembles them with a start routine kept as binasm text, telmar links the
# two into a static ELF program, and qemu-mips runs it to its printed result:
# no GNU tool in the chain. kestin lists one procedure of the object.  A
# second program computes with doubles the same way and prints them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target kimber ucasm palvin mksymt txt2binasm ostrel telmar kestin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example is kept as text ucode; the test assembler makes the binary.
cp kimber/demo/sum.c "$work/"
"$build/testsupport/ucode/ucasm" kimber/demo/sum.u "$work/sum.B"

cd "$work"
echo "== sum.c"
cat sum.c
echo
echo "== kimber sum.B   (binary ucode of sum.c, $(stat -c %s sum.B) bytes, printed as text)"
"$root/$build/kimber/kimber" sum.B

# A whole program: the sorts of the code generator's test suite, from ucode,
# called by a start routine that sorts ten digits and prints them.
prog=$root/codegen/tests/programs
demo=$root/scripts/demo
tools=$root/$build
mkdir -p "$work/sort"
cd "$work/sort"
"$tools/testsupport/ucode/ucasm" "$prog/sort.u" sort.F
"$tools/testsupport/symtab/mksymt" "$prog/sort.sym" sort.T
echo
echo "== palvin -O2 sort.F   (insertion sort, quicksort, bubble sort from ucode; the binasm as a listing)"
"$tools/codegen/palvin" -O2 -o sort.G -l sort.lst sort.F
sed -n '/^isort:/,/\.end\tisort/p' sort.lst
echo
echo "== ostrel -O2 -G 0 sort.G; ostrel -G 0 start.G   (MIPS COFF objects; kestin -p isort lists one procedure)"
"$tools/asm/ostrel" -O2 -G 0 -t sort.T -o sort.o sort.G
"$tools/objtools/kestin/kestin" -p isort sort.o
"$tools/testsupport/binasm/txt2binasm" "$demo/start.txt" start.G
"$tools/testsupport/symtab/mksymt" "$demo/start.sym" start.T
"$tools/asm/ostrel" -G 0 -t start.T -o start.o start.G
echo
echo "== telmar -elf -non_shared -e __start -o sort start.o sort.o"
"$tools/link/telmar" -elf -non_shared -e __start -o sort start.o sort.o
echo
echo "== qemu-mips ./sort   (the start routine calls isort on 7 2 9 4 0 5 1 8 3 6 and prints)"
qemu-mips ./sort

# Doubles: floats.u's procedures from palvin, called by a start routine that
# passes a double in $f12, takes each double result in $f0 and prints it with
# six decimals; telmar's program tells qemu the FPU model its code needs.
mkdir -p "$work/floats"
cd "$work/floats"
echo
echo "== palvin -O2 floats.F; ostrel -O2 -G 0 floats.G; ostrel -G 0 fstart.G; telmar -elf -non_shared -e __start -o floats fstart.o floats.o"
bash "$demo/floats.sh" "$tools" "$prog" "$demo"
echo
echo "== qemu-mips ./floats   (harmonic(10), poly(1.5, {1, 2, 3}, 3), the mean of 7 2 9 4 0 5 1 8 3 6)"
qemu-mips ./floats
