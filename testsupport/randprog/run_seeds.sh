#!/bin/bash
# run_seeds.sh [-j JOBS] [-o OUTDIR] SEEDS...
# Runs the random programs of the given seeds (numbers, or ranges FIRST-LAST)
# through every mode of testsupport/ucrun/run_case.sh, JOBS at a time
# (default 4), and names each seed that fails and how.  Failing case folders
# are kept under OUTDIR (default a temporary folder, removed when all pass).
# Writes OUTDIR/results (one line per seed, as check_seed.sh prints it),
# then a summary: seeds run, passed, failed, the time, the passing seeds
# whose loops the assembler pipelined (swp modes), the failures of each
# mode, and the failing seeds grouped by signature.  Exit status 0 when
# every seed passes.
#
# The tools come from the environment (UCASM, MKSYMT, TXT2BINASM, PALVIN,
# OSTREL, TELMAR, LOOPOPT, YONDLE) or, when BUILD names a build folder, from
# there.  MODES and RANDPROG_OPTS pass on to check_seed.sh; MIN_PIPELINED
# (default 0) is the least number of passing seeds that must be pipelined.
set -u
here=$(cd "$(dirname "$0")" && pwd)
jobs=4 out=
while [[ $# -gt 0 ]]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -o) out=$2; shift 2 ;;
    *) break ;;
  esac
done
if [[ -n ${BUILD:-} ]]; then
  # check_seed.sh runs the tools from other folders: absolute names.
  BUILD=$(cd "$BUILD" && pwd) || exit 2
  tool() { find "$BUILD" -type f -name "$1" -perm -u+x ! -path '*/CMakeFiles/*' | head -1; }
  export UCASM=${UCASM:-$(tool ucasm)} MKSYMT=${MKSYMT:-$(tool mksymt)} TXT2BINASM=${TXT2BINASM:-$(tool txt2binasm)}
  export PALVIN=${PALVIN:-$(tool palvin)} OSTREL=${OSTREL:-$(tool ostrel)} TELMAR=${TELMAR:-$(tool telmar)}
  export LOOPOPT=${LOOPOPT:-$(tool loopopt)} YONDLE=${YONDLE:-$(tool yondle)}
fi
temp=0
if [[ -z $out ]]; then out=$(mktemp -d); temp=1; fi
mkdir -p "$out"
seeds=()
for a in "$@"; do
  if [[ $a == *-* ]]; then
    for ((s = ${a%-*}; s <= ${a#*-}; s++)); do seeds+=("$s"); done
  else
    seeds+=("$a")
  fi
done
start=$(date +%s)
printf '%s\n' "${seeds[@]}" |
  xargs -P "$jobs" -I{} bash "$here/check_seed.sh" {} "$out" > "$out/results"
end=$(date +%s)
total=${#seeds[@]}
failed=$(grep -c ' FAIL' "$out/results")
echo "randprog: $total seeds, $((total - failed)) passed, $failed failed, $((end - start)) s with $jobs jobs"
piped=$(grep -c ' ok pipelined$' "$out/results")
((piped)) && echo "  $piped passing seeds pipelined (-noswpipe changed their text in a swp mode)"
# MIN_PIPELINED: fewer passing seeds pipelined than that fails the run (a
# fixed set that stops reaching the pipeliner no longer tests it).
short=0
if ((piped < ${MIN_PIPELINED:-0})); then
  echo "randprog: only $piped passing seeds pipelined, fewer than $MIN_PIPELINED"
  short=1
fi
if ((failed)); then
  # Failures by mode: how many seeds each failing mode took down.
  grep ' FAIL' "$out/results" | awk '{ for (i = 3; i <= NF; i++) { m = $i; sub(/=.*/, "", m); n[m]++ } }
      END { for (m in n) printf "  mode %s: %d failed\n", m, n[m] }' | sort
fi
if ((failed)); then
  # Group the failing seeds by signature.
  grep ' FAIL' "$out/results" | sort -n | awk '{ s = $3; for (i = 4; i <= NF; i++) s = s " " $i; n[s]++;
      if (n[s] <= 8) seeds[s] = seeds[s] " " $1 } END { for (s in n) printf "  %d x %s:%s\n", n[s], s, seeds[s] }' |
    sort -rn
  echo "failing case folders: $out"
  exit 1
fi
((temp)) && rm -rf "$out"
exit $short
