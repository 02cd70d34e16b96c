#!/usr/bin/env bash
# Set up, make an optimised build, and run what of the tool chain exists on
# bundled examples: kimber prints a binary ucode program as text ucode,
# rebuilding its expression trees and showing the source line of each
# statement; palvin compiles a whole program from ucode to binasm, which
# ostrel assembles into a MIPS COFF object; the object is linked with its C
# driver and run under qemu-mips to its printed result, and kestin lists one
# of its procedures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target kimber ucasm palvin mksymt ostrel kestin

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

# A whole program, the sort of the code generator's test suite: ucode in,
# a running MIPS program out.
prog=$root/codegen/tests/programs
mkdir -p "$work/sort"
cd "$work/sort"
cp "$prog/sort_driver.c" "$root/codegen/tests/calls_fixtures/guard.h" .
"$root/$build/testsupport/ucode/ucasm" "$prog/sort.u" sort.F
"$root/$build/testsupport/symtab/mksymt" "$prog/sort.sym" sort.T
echo
echo "== palvin -O2 sort.F   (insertion sort, quicksort, bubble sort from ucode; the binasm as a listing)"
"$root/$build/codegen/palvin" -O2 -o sort.G -l sort.lst sort.F
sed -n '/^qs:/,/\.end\tqs/p' sort.lst
echo
echo "== ostrel -O2 sort.G   (scheduled into a MIPS COFF object; kestin -p qs lists one procedure)"
"$root/$build/asm/ostrel" -O2 -G 0 -mips2 -t sort.T -o sort.o sort.G
"$root/$build/objtools/kestin/kestin" -p qs sort.o
mips-linux-gnu-gcc -static -mno-abicalls -fno-pic -G 0 -mfp32 sort_driver.c sort.o -o sort \
  2> >(grep -v abicalls >&2)
echo
echo "== qemu-mips ./sort   (the driver calls the compiled procedures and prints)"
qemu-mips ./sort
