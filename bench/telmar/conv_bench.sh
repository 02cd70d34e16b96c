#!/usr/bin/env bash
# telmar's dynamic links of non-PIC code (every procedure converted) against
# GNU ld's dynamic link of the same sources compiled position-independent:
# the objects scripts/realcode.sh leaves in its work folder, one code base at
# one level and byte order, linked COUNT times by each; prints the CPU time
# of a link for each and the ratio telmar / GNU ld last.
#
#   conv_bench.sh TELMAR WORK [BASE] [LEVEL] [ORDER] [COUNT]
#
# WORK is realcode.sh's --work folder after a run that compiled BASE
# (default sqlite) at LEVEL (default O2) for ORDER (default eb); COUNT
# defaults to 5.  The two programs are not run here: realcode.sh checks them.
set -euo pipefail
telmar=$1 work=$2 base=${3:-sqlite} level=${4:-O2} order=${5:-eb} count=${6:-5}
if [ "$order" = eb ]; then cc=mips-linux-gnu-gcc sysroot=/usr/mips-linux-gnu
else cc=mipsel-linux-gnu-gcc sysroot=/usr/mipsel-linux-gnu; fi
ours=$work/obj/$base/$order/$level gnus=$work/obj/$base/$order/g$level
start=$work/obj/dynstart.$order.o
for f in "$ours" "$gnus" "$start"; do
  [ -e "$f" ] || { echo "conv_bench: $f is missing (run scripts/realcode.sh -b $base -O $level -e $order first)" >&2; exit 2; }
done
libs="$sysroot/lib/libc.so.6 $sysroot/lib/libgcc_s.so.1 $sysroot/lib/libm.so.6"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# CPU seconds (user + system) of COUNT runs of a command, per run.
cpu() {
  local TIMEFORMAT='%U %S' i
  { time for ((i = 0; i < count; i++)); do
      "$@" > "$tmp/out.txt" 2>&1 || { cat "$tmp/out.txt" >&2; exit 1; }
    done; } 2> "$tmp/time.txt"
  awk -v n="$count" '{ printf "%.3f", ($1 + $2) / n }' "$tmp/time.txt"
}
bytes=$(cat "$ours"/*.o | wc -c)
t=$(cpu "$telmar" -elf -I /lib/ld.so.1 -e __start -o "$tmp/t.exe" "$start" "$ours"/*.o $libs)
g=$(cpu "$cc" -o "$tmp/g.exe" "$gnus"/*.o -lm)
echo "$base -$level $order: $bytes bytes of objects, $count links each"
echo "telmar (converting every procedure): $t s of CPU a link"
echo "GNU ld (position-independent objects, through gcc): $g s of CPU a link"
awk -v t="$t" -v g="$g" 'BEGIN { if (g > 0) printf "ratio telmar / GNU ld: %.2f\n", t / g }'
