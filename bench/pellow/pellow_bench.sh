#!/usr/bin/env bash
# pellow against GNU objdump and readelf on the cross C library: for each
# workload the time of each (COUNT runs), their ratio, the time to read the
# same bytes, and each one's peak resident memory; the ratios come last.
#
# usage: pellow_bench.sh PELLOW RUNSTAT [COUNT [SHARED_OBJECT ARCHIVE]]
# Without the last two, the cross compiler's libc.so.6 and libc.a are used.
set -eu
P=$1
RS=$2
N=${3:-5}
SO=${4:-$(readlink -f "$(mips-linux-gnu-gcc -print-file-name=libc.so.6)")}
AR=${5:-$(readlink -f "$(mips-linux-gnu-gcc -print-file-name=libc.a)")}

workload() {  # NAME FILE "PELLOW ARGS" GNU-TOOL "GNU ARGS"
  local name=$1 file=$2 pargs=$3 tool=$4 targs=$5
  read -r tp mp < <("$RS" "$N" "$P" $pargs "$file")
  read -r tg mg < <("$RS" "$N" "$tool" $targs "$file")
  read -r tr _ < <("$RS" "$N" cat "$file")
  awk -v n="$name" -v tp=$tp -v tg=$tg -v tr=$tr -v mp=$mp -v mg=$mg -v t="$tool" 'BEGIN {
    printf "%s: pellow %.3fs, %s %.3fs, ratio %.2f; reading the bytes %.3fs; peak memory pellow %d KiB, %s %d KiB\n",
      n, tp, t, tg, (tg > 0 ? tp / tg : 0), tr, mp, t, mg }'
  ratios+=$(awk -v n="$name" -v tp=$tp -v tg=$tg -v t="$tool" 'BEGIN {
    printf "ratio pellow/%s %.2f: %s\n", t, (tg > 0 ? tp / tg : 0), n }')$'\n'
}
ratios=
echo "$N runs each; $SO; $AR"
workload "pellow -h -s -r (shared object)" "$SO" "-h -s -r" mips-linux-gnu-objdump "-h -s -r"
workload "pellow -h -r (archive)" "$AR" "-h -r" mips-linux-gnu-objdump "-h -r"
workload "pellow -D -Dt -Dr -Dg -Dh (shared object)" "$SO" "-D -Dt -Dr -Dg -Dh" mips-linux-gnu-readelf "-d --dyn-syms -r -A"
printf '%s' "$ratios"
