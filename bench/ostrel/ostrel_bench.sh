#!/usr/bin/env bash
# ostrel against GNU as on one large program of the instruction classes the
# assembler reads by itself: the time each takes per instruction and their
# ratio (GNU as reads binasm2gas's printing of the same file).
#
# Each time is the median of RUNS runs (default 5) of the user and system
# time; with RUNSTAT (bench/pellow's runstat) the peak resident size of each
# and ostrel's peak against the size of its input are printed too.  The
# ratios come last.
#
# usage: ostrel_bench.sh OSTREL MKBIG BINASM2GAS MKSYMT [COUNT [RUNSTAT]]
set -eu
OSTREL=$1 MKBIG=$2 B2G=$3 MKSYMT=$4
N=${5:-600000}
RS=${6:-}
RUNS=${RUNS:-5}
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
median() {  # the median of RUNS runs of the command
  local k
  for ((k = 0; k < RUNS; k++)); do seconds "$@"; echo; done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
to=$(median "$OSTREL" -o big.o big.G)
tg=$(median mips-linux-gnu-as -mips2 -o big_gnu.o big.s)
words=$(( 0x$(mips-linux-gnu-objdump -b ecoff-bigmips -h big.o | awk '$2 == ".text" { print $3 }') / 4 ))
in_kib=$(( $(wc -c < big.G) / 1024 ))
mo=0 mg=0
if [ -n "$RS" ]; then
  read -r _ mo < <("$RS" 1 "$OSTREL" -o big.o big.G)
  read -r _ mg < <("$RS" 1 mips-linux-gnu-as -mips2 -o big_gnu.o big.s)
  echo "peak memory: ostrel $mo KiB, GNU as $mg KiB, for $in_kib KiB of binasm"
fi
awk -v n="$words" -v to="$to" -v tg="$tg" -v mo="$mo" -v in_kib="$in_kib" -v runs="$RUNS" 'BEGIN {
  printf "%d instructions, median of %d runs: ostrel %.1f ns each, GNU as %.1f ns each\n",
    n, runs, to * 1e9 / n, tg * 1e9 / n
  if (mo > 0) printf "ratio ostrel peak/input %.1f\n", mo / in_kib
  printf "ratio ostrel/GNU as time %.2f\n", (tg > 0 ? to / tg : 0) }'
