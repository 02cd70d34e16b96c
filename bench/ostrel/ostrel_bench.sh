#!/usr/bin/env bash
# ostrel against GNU as on one large program of the instruction classes the
# assembler reads by itself: the time each takes per instruction and their
# ratio (GNU as reads binasm2gas's printing of the same file).
#
# usage: ostrel_bench.sh OSTREL MKBIG BINASM2GAS MKSYMT [COUNT]
set -eu
OSTREL=$1 MKBIG=$2 B2G=$3 MKSYMT=$4
N=${5:-600000}
"$MKBIG" "$N" big.G
printf 'file 1 "big.c"\nendfile\n' > big.sym
"$MKSYMT" big.sym big.T
"$B2G" big.G big.T > big.s
seconds() {  # the user and system time of one run of the command
  local t0 t1 me=$BASHPID
  t0=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
  "$@" > /dev/null
  t1=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
  awk -v a="$t0" -v b="$t1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", (b - a) / hz }'
}
to=$(seconds "$OSTREL" -o big.o big.G)
tg=$(seconds mips-linux-gnu-as -mips2 -o big_gnu.o big.s)
words=$(( 0x$(mips-linux-gnu-objdump -b ecoff-bigmips -h big.o | awk '$2 == ".text" { print $3 }') / 4 ))
awk -v n="$words" -v to="$to" -v tg="$tg" 'BEGIN {
  printf "%d instructions: ostrel %.1f ns each, GNU as %.1f ns each, ratio %.2f\n",
    n, to * 1e9 / n, tg * 1e9 / n, (tg > 0 ? to / tg : 0) }'
