#!/usr/bin/env bash
# Set up, make an optimised build, and run what of the tool chain exists on
# a bundled example: kimber prints a binary ucode program as text ucode,
# rebuilding its expression trees and showing the source line of each
# statement.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target kimber ucasm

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
