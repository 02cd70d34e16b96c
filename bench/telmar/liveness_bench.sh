#!/usr/bin/env bash
# The cost of the conversion's register liveness on its worst shape: one
# procedure whose words form a chain of M backward branches (word k branches
# to word k-1), after a call, so that the conversion asks what is live after
# the call.  A flow that sweeps the section until nothing changes takes one
# sweep per hop (quadratic); the link time should grow with M, linearly.
#
#   liveness_bench.sh TELMAR [M...]      (default M: 16000 32000 64000)
#
# Prints, per M, the object's size and the CPU time of telmar -elf -shared.
set -euo pipefail
telmar=$(realpath "$1")
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for m in "${@:-16000 32000 64000}"; do
  for k in $m; do
    {
      printf '\t.set noreorder\n\t.text\n\t.globl lv_chain\n\t.ent lv_chain\nlv_chain:\n'
      printf '\taddiu $sp,$sp,-32\n\tsw $ra,28($sp)\n\tjal lv_other\n\tnop\n.LH0:\taddu $v0,$a0,$a1\n'
      awk -v m="$k" 'BEGIN { for (i = 1; i <= m; i++) printf ".LH%d:\tbeq $a2,$zero,.LH%d\n\tnop\n", i, i - 1 }'
      printf '\tlw $ra,28($sp)\n\taddiu $sp,$sp,32\n\tjr $ra\n\tnop\n\t.end lv_chain\n'
    } > "$tmp/chain.s"
    mips-linux-gnu-gcc -march=mips1 -mfp32 -mno-abicalls -fno-pic -c "$tmp/chain.s" -o "$tmp/chain.o"
    TIMEFORMAT='%U %S %R'
    { time (cd "$tmp" && "$telmar" -elf -shared -o "$tmp/chain.so" "$tmp/chain.o" > "$tmp/link.txt" 2>&1) ||
        { cat "$tmp/link.txt" >&2; exit 1; }; } 2> "$tmp/time.txt"
    awk -v m="$k" -v b="$(stat -c %s "$tmp/chain.o")" \
      '{ printf "M=%-7d object %8d bytes  %.3f s of CPU (%.3f s wall)\n", m, b, $1 + $2, $3 }' "$tmp/time.txt"
  done
done
