#!/usr/bin/env bash
# The conversion's cost on procedures built to make it grow faster than
# the code: conv_gen.sh's many low halves sharing one lui, and its many
# jumps through one switch table, each at a few sizes, converted into a
# shared object by telmar.  Prints, per case, the seconds of CPU (user and
# system), the wall time and the peak resident size of the link; the cost
# should grow with the size, not with its square.
#
#   conv_scale.sh TELMAR [LOADS...] [-- JUMPS...]
#
# Defaults: LOADS 16000 32000 48000 (text of 192 KB at the largest), JUMPS
# 4096 8192 16384 (a procedure of 16384 blocks and as many table words).
# Needs mips-linux-gnu-gcc and GNU time.
set -u
telmar=${1:?usage: conv_scale.sh TELMAR [LOADS...] [-- JUMPS...]}
shift
loads=() jumps=()
while (($#)) && [ "$1" != -- ]; do loads+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
jumps=("$@")
((${#loads[@]})) || loads=(16000 32000 48000)
((${#jumps[@]})) || jumps=(4096 8192 16384)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
one() {
  local name=$1 l=$2 j=$3
  bash "$here/conv_gen.sh" "$l" "$j" > "$tmp/$name.S" || exit 2
  mips-linux-gnu-gcc -march=mips1 -mfp32 -mno-abicalls -fno-pic -c "$tmp/$name.S" -o "$tmp/$name.o" || exit 2
  (cd "$tmp" && command time -f "$name: status %x, %U s user + %S s system, %e s wall, peak %M KB" \
    "$telmar" -elf -shared -o "$name.so" "$name.o" 2>&1 > /dev/null | tail -1)
}
for l in "${loads[@]}"; do one "low-halves-$l" "$l" 1; done
for j in "${jumps[@]}"; do one "table-jumps-$j" 1 "$j"; done
