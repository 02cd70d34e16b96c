#!/bin/bash
# A real code base through telmar: bzip2's Debian source package, fetched
# with apt-get source into a cache in the build tree (kept for the next run,
# with its compiled objects), compiled as non-PIC MIPS I objects at each
# level in both byte orders, linked (a) whole into one dynamic program and
# (b) as libbz2 in a telmar shared object with the bzip2 program over it, and
# run under qemu beside GNU's link of the same sources (compiled at the same
# level in the compiler's default form): the sample self-check of bzip2's
# Makefile, `bzip2 -t` over its archives and ours, and a round trip of files
# named on the command line must give the same statuses, output and files as
# GNU's program.  The cells and what checks
# them are scripts/realcode.sh's, whose table this prints.
# Skipped (status 77) only when no source package can be had: no network or
# no deb-src entry in apt's sources.
set -u
telmar=$1 matrix=$2 cache=$3
levels=O0,O1,O2,Os orders=eb,el kinds=exe,so
cells=$((4 * 2 * 2))
results=$PWD/results.txt
rm -f "$results"
bash "$matrix" --telmar "$telmar" --work "$cache" -b bzip2 -O $levels -e $orders -k $kinds -j 2 \
  --timeout 60 --results "$results"
st=$?
case $st in
  77) echo "SKIP: bzip2's source package cannot be fetched (see above)"; exit 77 ;;
  0|1) ;;
  *) echo "FAIL: the matrix script ends with status $st"; exit 1 ;;
esac
fail=0
n=$(wc -l < "$results")
[ "$n" = $cells ] || { echo "FAIL: $n cells, not $cells"; fail=1; }
right=$(grep -c ' runs right$' "$results")
[ "$right" = "$n" ] || { echo "FAIL: $((n - right)) of $n cells do not run right"; fail=1; }
[ $st = 0 ] || [ $fail = 1 ] || { echo "FAIL: the matrix script says a cell is not right"; fail=1; }
[ $fail = 0 ] && echo "$n cells run right"
exit $fail
