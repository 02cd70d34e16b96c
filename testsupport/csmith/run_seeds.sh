#!/bin/bash
# run_seeds.sh [-j JOBS] [-o OUTDIR] [-f FLAGS]... [--resume] [--strict] SEEDS...
# A csmith campaign: the programs of the given seeds (numbers, or ranges
# FIRST-LAST) through every cell of check_seed.sh, JOBS seeds at a time
# (default 3), once for each -f FLAGS (extra flags as flags.sh reads them:
# gcc's, then "csmith" and csmith's options; -f '' is the default build;
# without -f, the environment's FLAGS or none).  Writes OUTDIR/results (one
# line per cell, as check_seed.sh prints them; with --resume the seeds
# already there with the same flags are left out and the file is added to,
# else it starts empty), keeps the folders of the seeds
# that do not agree everywhere under OUTDIR, and prints summary.py's table
# and failure classes.  OUTDIR defaults to a temporary folder, removed when
# every cell agrees.  Exit status 0 when every counted cell agrees (with
# --strict, and no seed was skipped: a fixed set of seeds must test what it
# names); 77 when csmith is not installed.
#
# The tools come from the environment (TELMAR, CONVCHECK) or, when BUILD
# names a build folder, from there.  LEVELS, KINDS, ORDER, REF_LEVELS,
# TIMEOUT and REF_TIMEOUT are passed on; CSMITH_OPTS joins the csmith part
# of each set of flags.
set -u
here=$(cd "$(dirname "$0")" && pwd)
jobs=3 out= resume=0 strict=
variants=()
while [[ $# -gt 0 ]]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -o) out=$2; shift 2 ;;
    -f) variants+=("$2"); shift 2 ;;
    --resume) resume=1; shift ;;
    --strict) strict=--strict; shift ;;
    *) break ;;
  esac
done
if [[ -n ${BUILD:-} ]]; then
  export TELMAR=${TELMAR:-$BUILD/link/telmar} CONVCHECK=${CONVCHECK:-$BUILD/testsupport/convcheck/convcheck}
fi
[[ -x ${TELMAR:-} && -x ${CONVCHECK:-} ]] || { echo "run_seeds: set TELMAR and CONVCHECK, or BUILD" >&2; exit 2; }
if ! command -v csmith > /dev/null || [[ ! -f ${CSMITH_INC:-/usr/include/csmith}/csmith.h ]]; then
  echo "run_seeds: skipped: no csmith (apt-get install csmith libcsmith-dev)" >&2
  exit 77
fi
. "$here/flags.sh"
# Each set of flags as the results lines name it, CSMITH_OPTS joined.
((${#variants[@]})) || variants=("${FLAGS:-}")
for i in "${!variants[@]}"; do
  parse_flags "${variants[$i]}" "${CSMITH_OPTS:-}"
  variants[$i]=$flags_id
done
unset CSMITH_OPTS
temp=0
if [[ -z $out ]]; then out=$(mktemp -d); temp=1; fi
mkdir -p "$out" || exit 2
if ((resume)); then touch "$out/results"; else : > "$out/results"; fi || exit 2
seeds=()
for a in "$@"; do
  if [[ $a == *-* ]]; then
    for ((s = ${a%-*}; s <= ${a#*-}; s++)); do seeds+=("$s"); done
  else
    seeds+=("$a")
  fi
done
# The seeds a stopped campaign already ran, with their flags.
declare -A done_=()
while IFS= read -r k; do done_[$k]=1; done < <(awk -F'\t' '{ print $1 ":" $8 }' "$out/results")
todo=()
for s in "${seeds[@]}"; do
  for f in "${variants[@]}"; do [[ -n ${done_[$s:$f]:-} ]] || todo+=("$s:$f"); done
done
start=$(date +%s)
# Each seed's lines are appended whole (check_seed.sh prints them as it goes,
# so the results file gets them through one writer per seed).
# Each task is SEED:FLAGS.
((${#todo[@]})) && printf '%s\n' "${todo[@]}" |
  xargs -d '\n' -P "$jobs" -I{} bash -c 'r=$(FLAGS=${2#*:} bash "$1/check_seed.sh" "${2%%:*}" "$3")
    [[ -n $r ]] && { flock 9; printf "%s\n" "$r" >> "$3/results"; } 9>> "$3/results.lock"' _ "$here" {} "$out"
end=$(date +%s)
asked="${#seeds[@]} asked"
[[ ${variants[*]} == "" ]] || asked+=" x ${#variants[@]} sets of flags"
echo "run_seeds: ${#todo[@]} seeds run in $((end - start)) s with $jobs jobs ($asked, results in $out/results)"
python3 "$here/summary.py" $strict "$out/results"
st=$?
((st == 0 && temp)) && rm -rf "$out"
exit $st
