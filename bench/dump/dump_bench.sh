#!/usr/bin/env bash
# dump against GNU readelf on the cross C library: for each workload the
# time of each (COUNT runs), their ratio, the time to read the same bytes,
# and each one's peak resident memory.
#
# usage: dump_bench.sh DUMP RUNSTAT [COUNT [SHARED_OBJECT ARCHIVE]]
# Without the last two, the cross compiler's libc.so.6 and libc.a are used.
set -eu
P=$1
RS=$2
N=${3:-5}
SO=${4:-$(readlink -f "$(mips-linux-gnu-gcc -print-file-name=libc.so.6)")}
AR=${5:-$(readlink -f "$(mips-linux-gnu-gcc -print-file-name=libc.a)")}

workload() {  # NAME FILE "DUMP ARGS" "READELF ARGS"
  local name=$1 file=$2 pargs=$3 targs=$4
  read -r tp mp < <("$RS" "$N" "$P" $pargs "$file")
  read -r tg mg < <("$RS" "$N" mips-linux-gnu-readelf $targs "$file")
  read -r tr _ < <("$RS" "$N" cat "$file")
  awk -v n="$name" -v tp=$tp -v tg=$tg -v tr=$tr -v mp=$mp -v mg=$mg 'BEGIN {
    printf "%s: dump %.3fs, readelf %.3fs, ratio %.2f; reading the bytes %.3fs; peak memory dump %d KiB, readelf %d KiB\n",
      n, tp, tg, (tg > 0 ? tp / tg : 0), tr, mp, mg }'
  ratios+=$(awk -v n="$name" -v tp=$tp -v tg=$tg 'BEGIN {
    printf "ratio dump/readelf %.2f: %s\n", (tg > 0 ? tp / tg : 0), n }')$'\n'
}
ratios=
echo "$N runs each; $SO; $AR"
workload "dump -f -h -o -t -Dt -r -c -L -hash -reg -Dg (shared object)" "$SO" \
  "-f -h -o -t -Dt -r -c -L -hash -reg -Dg" "-h -S -l -s --dyn-syms -r -p .dynstr -d -A"
workload "dump -h -t -r (archive)" "$AR" "-h -t -r" "-S -s -r"
printf '%s' "$ratios"
