#!/bin/bash
# run_seeds.sh [-j JOBS] [-o OUTDIR] [-f FLAGS]... [-m ISA]... [-l LEVELS]
#              [-k KINDS] [-e ORDERS] [--resume] [--strict] SEEDS...
# A csmith campaign: the programs of the given seeds (numbers, or ranges
# FIRST-LAST; aN or aFIRST-aLAST for atomics.py's programs; C files, programs
# of our own, as check_seed.sh takes them) through every
# cell of check_seed.sh, JOBS seeds at a time (default 3), once for each
# -f FLAGS (extra flags as flags.sh reads them: gcc's, then "csmith" and
# csmith's options; -f '' is the default build; without -f, the
# environment's FLAGS or none) and each -m ISA (gcc's -march: mips1, mips2,
# mips32r2 ...; it joins each set of flags as -march=ISA, so it reaches the
# cells, the references and the table as a flag does; without -m, the
# cells are MIPS I unless the flags say otherwise).  -l LEVELS and -k KINDS
# (blank-separated: levels O0 O1 O2 O3 Os, kinds exe so static r, as
# cell.sh says) limit or widen the cells (default the environment's LEVELS
# and KINDS, else every level and exe so); -e ORDERS runs each seed in each
# of the byte orders given (eb, el, or "eb el"; default the seed's own).
# Writes OUTDIR/results (one line per cell, as check_seed.sh prints them;
# with --resume the seeds already there with the same flags and order are
# left out and the file is added to, else it starts empty), keeps the
# folders of the seeds that do not agree everywhere under OUTDIR, and
# prints summary.py's table and failure classes.  OUTDIR defaults to a
# temporary folder, removed when every cell agrees.  Exit status 0 when
# every counted cell agrees or is refused by ISA (cell.sh) (with --strict,
# and no seed was skipped: a fixed set of seeds must test what it names);
# 77 when csmith is not installed and a seed needs it.
#
# The tools come from the environment (TELMAR, CONVCHECK) or, when BUILD
# names a build folder, from there.  LEVELS, KINDS, ORDER, REF_LEVELS,
# TIMEOUT and REF_TIMEOUT are passed on; CSMITH_OPTS joins the csmith part
# of each set of flags.
set -u
here=$(cd "$(dirname "$0")" && pwd)
jobs=3 out= resume=0 strict=
variants=() isas=() orders=()
usage() { echo "usage: run_seeds.sh [-j JOBS] [-o OUTDIR] [-f FLAGS]... [-m ISA]... [-l LEVELS] [-k KINDS] [-e ORDERS] [--resume] [--strict] SEEDS..." >&2; exit 2; }
while [[ $# -gt 0 ]]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -o) out=$2; shift 2 ;;
    -f) variants+=("$2"); shift 2 ;;
    -m) [[ $2 =~ ^[a-z0-9]+$ ]] || { echo "run_seeds: -m takes an ISA as gcc's -march names it (mips2, mips32r2 ...)" >&2; exit 2; }
        isas+=("$2"); shift 2 ;;
    -l) export LEVELS=$2; shift 2 ;;
    -k) export KINDS=$2; shift 2 ;;
    -e) for o in $2; do
          [[ $o == eb || $o == el ]] || { echo "run_seeds: -e takes eb, el or \"eb el\"" >&2; exit 2; }
          orders+=("$o")
        done
        shift 2 ;;
    --resume) resume=1; shift ;;
    --strict) strict=--strict; shift ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($# > 0)) || usage
for k in ${KINDS:-}; do
  case $k in exe|so|static|r) ;; *) echo "run_seeds: unknown kind '$k' (exe, so, static, r)" >&2; exit 2 ;; esac
done
if [[ -n ${BUILD:-} ]]; then
  export TELMAR=${TELMAR:-$BUILD/link/telmar} CONVCHECK=${CONVCHECK:-$BUILD/testsupport/convcheck/convcheck}
fi
[[ -x ${TELMAR:-} && -x ${CONVCHECK:-} ]] || { echo "run_seeds: set TELMAR and CONVCHECK, or BUILD" >&2; exit 2; }
. "$here/flags.sh"
# Each set of flags as the results lines name it, the ISA first and
# CSMITH_OPTS joined.
((${#variants[@]})) || variants=("${FLAGS:-}")
((${#isas[@]})) || isas=("")
sets=()
for m in "${isas[@]}"; do
  for v in "${variants[@]}"; do
    parse_flags "${m:+-march=$m }$v" "${CSMITH_OPTS:-}"
    sets+=("$flags_id")
  done
done
variants=("${sets[@]}")
unset CSMITH_OPTS
temp=0
if [[ -z $out ]]; then out=$(mktemp -d); temp=1; fi
mkdir -p "$out" || exit 2
if ((resume)); then touch "$out/results"; else : > "$out/results"; fi || exit 2
seeds=()
csmith_needed=0
for a in "$@"; do
  if [[ $a =~ ^(a?)([0-9]+)-(a?)([0-9]+)$ && ${BASH_REMATCH[1]} == "${BASH_REMATCH[3]}" ]]; then
    p=${BASH_REMATCH[1]}
    for ((s = BASH_REMATCH[2]; s <= BASH_REMATCH[4]; s++)); do seeds+=("$p$s"); done
  elif [[ $a =~ ^a?[0-9]+$ ]]; then
    seeds+=("$a")
  elif [[ $a == *.c && -f $a ]]; then
    seeds+=("$(realpath "$a")")
    continue
  else
    echo "run_seeds: '$a' is no seed (N, FIRST-LAST, aN, aFIRST-aLAST, a C file)" >&2; exit 2
  fi
  [[ $a == a* ]] || csmith_needed=1
done
if ((csmith_needed)) && { ! command -v csmith > /dev/null || [[ ! -f ${CSMITH_INC:-/usr/include/csmith}/csmith.h ]]; }; then
  echo "run_seeds: skipped: no csmith (apt-get install csmith libcsmith-dev)" >&2
  exit 77
fi
# The seeds a stopped campaign already ran, with their order and flags.
declare -A done_=()
while IFS= read -r k; do done_[$k]=1; done < <(awk -F'\t' '{ print $1 ":" $4 ":" $8 }' "$out/results")
((${#orders[@]})) || orders=("${ORDER:-}")
todo=()
for s in "${seeds[@]}"; do
  for o in "${orders[@]}"; do
    for f in "${variants[@]}"; do
      [[ -n ${done_[$(seed_name "$s"):${o:-$(own_order "$s")}:$f]:-} ]] || todo+=("$s:$o:$f")
    done
  done
done
start=$(date +%s)
# Each seed's lines are appended whole (check_seed.sh prints them as it goes,
# so the results file gets them through one writer per seed).
# Each task is SEED:ORDER:FLAGS (ORDER empty for the seed's own).
((${#todo[@]})) && printf '%s\n' "${todo[@]}" |
  xargs -d '\n' -P "$jobs" -I{} bash -c 't=${2#*:}
    r=$(FLAGS=${t#*:} ORDER=${t%%:*} bash "$1/check_seed.sh" "${2%%:*}" "$3")
    [[ -n $r ]] && { flock 9; printf "%s\n" "$r" >> "$3/results"; } 9>> "$3/results.lock"' _ "$here" {} "$out"
end=$(date +%s)
asked="${#seeds[@]} asked"
((${#orders[@]} > 1)) && asked+=" x ${#orders[@]} orders"
[[ ${variants[*]} == "" ]] || asked+=" x ${#variants[@]} sets of flags"
echo "run_seeds: ${#todo[@]} seeds run in $((end - start)) s with $jobs jobs ($asked, results in $out/results)"
python3 "$here/summary.py" $strict "$out/results"
st=$?
((st == 0 && temp)) && rm -rf "$out"
exit $st
