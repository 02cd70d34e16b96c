#!/usr/bin/env bash
# palvin on values that share their operands: chains of N links, each link
# using the value before it twice (DUP), for each N given.  One procedure
# holds a 64-byte set united with itself N times (stored, and tested for
# membership under a run-time index), an integer chain x := x + x + c as a
# call's argument, and the same integer chain as the last statement of both
# arms of an if.  Walked as trees these cost 2^N; the times should grow with
# N.  Each time is the median of RUNS runs (default 5) of the user and
# system time of palvin -O2 and of palvin -O2 -L (cross jumping).  The
# ratios come last: the time of the largest N against the smallest, and
# against the growth of N.
#
# usage: palvin_chains_bench.sh PALVIN UCASM MKSYMT [N...]   (default 8 100 200 400 800)
set -eu
PALVIN=$1 UCASM=$2 MKSYMT=$3
shift 3
sizes=("$@")
((${#sizes[@]})) || sizes=(8 100 200 400 800)
RUNS=${RUNS:-5}
printf 'file 1 "chains.c" merge=0\nproc 6 inc line=10\nparam - p value=0\nendproc\nproc 5 main line=20\nlocal - i value=-4\nlocal - h value=-8\nendproc\nglobal 11 g class=Bss\nglobal 12 s class=Bss\nglobal 13 t class=Bss\nextern 10 res\nendfile\n' > chains.sym
"$MKSYMT" chains.sym chains.T
make_input() {  # the program of chains N links long, as chains.F
  awk -v n="$1" 'function rep(text, k,   s, i) { s = ""; for (i = 0; i < k; i++) s = s text; return s }
  BEGIN {
    set = rep(" DUP  S\n UNI  S 64\n", n)
    ich = rep(" DUP  J\n ADD  J\n LDC  J 4 -1640531527\n ADD  J\n", n)
    printf " BGN  0 3 0\n OPTN 0 3\n ESYM 10 2 256\n GSYM 11 2 4\n GSYM 12 2 64\n GSYM 13 2 64\n"
    printf " LOC  1 10\n ENT  J 1 6 1 1 1\n PDEF J P 6 0 4 1\n DEF  P 4\n LOD  J P 6 0 4\n LDC  J 4 1\n ADD  J\n"
    printf " STR  J R 0 8 4\n RET \n DEF  M 0\n END  6\n"
    printf " LOC  1 20\n ENT  P 1 5 0 0 1\n LOC  1 21\n"
    printf " LOD  S S 12 0 64\n%s STR  S S 13 0 64\n", set
    printf " LOC  1 22\n LOD  J S 11 0 4\n LOD  S S 12 0 64\n%s INN  S 64 0\n STR  J S 10 0 4\n", set
    printf " LOC  1 23\n MST  1\n LOD  J S 11 0 4\n%s PAR  J P 0 0 4\n CUP  J 1 6 1 1 0\n", ich
    printf " LOD  J R 0 8 4\n STR  J S 10 4 4\n"
    printf " LOC  1 24\n LOD  J S 11 0 4\n FJP  L1 0\n LDC  J 4 1\n STR  J M 5 -8 4\n"
    printf " LOD  J S 11 0 4\n%s STR  J S 10 8 4\n UJP  L2\n", ich
    printf "L1 LAB  0 0\n LDC  J 4 2\n STR  J M 5 -8 4\n LOD  J S 11 0 4\n%s STR  J S 10 8 4\n", ich
    printf "L2 LAB  0 0\n LOC  1 25\n RET \n DEF  M 8\n END  5\n STP  0\n"
  }' > chains.u
  "$UCASM" chains.u chains.F
}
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
first= last= nfirst= nlast=
for n in "${sizes[@]}"; do
  make_input "$n"
  for o in -O2 "-O2 -L"; do
    # shellcheck disable=SC2086
    "$PALVIN" $o -t chains.T -o chains.G chains.F > /dev/null 2> chains.err ||
      { echo "N=$n: palvin $o status $?: $(tail -1 chains.err)"; exit 1; }
  done
  t=$(median "$PALVIN" -O2 -t chains.T -o chains.G chains.F)
  tl=$(median "$PALVIN" -O2 -L -t chains.T -o chains.G chains.F)
  echo "N=$n: palvin -O2 $t s, -O2 -L $tl s"
  [[ -z $first ]] && first=$(awk -v a="$t" -v b="$tl" 'BEGIN { print a + b }') nfirst=$n
  last=$(awk -v a="$t" -v b="$tl" 'BEGIN { print a + b }') nlast=$n
done
awk -v f="$first" -v l="$last" -v nf="$nfirst" -v nl="$nlast" 'BEGIN {
  # A clock tick (10 ms) stands for times below it.
  if (f < 0.01) f = 0.01
  if (l < 0.01) l = 0.01
  printf "ratio time N=%d / N=%d %.2f\n", nl, nf, l / f
  printf "ratio that against the growth of N %.2f\n", (l / f) / (nl / nf) }'
