#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, ASan, UBSan) and runs each
# one with its seeds and regression inputs.
#
#   scripts/fuzz.sh [SECONDS]   a campaign: one harness after another, each
#                               for SECONDS (60) on FUZZ_JOBS processes
#                               (default: the cores) sharing its corpus
#   FUZZ_HARNESSES="ostrel palvin" scripts/fuzz.sh ...   only those harnesses
#   scripts/fuzz.sh --smoke     CI: every harness over its seeds and
#                               regression inputs, then a few seconds of
#                               fuzzing, FUZZ_JOBS harnesses at a time;
#                               fails on any finding
#
# Findings of the run (crash-*, leak-*, timeout-*, oom-*) are kept in
# $FUZZ_OUT/findings/<harness>/ (FUZZ_OUT defaults to fuzz-out/ at the top of
# the tree, and to the build tree's fuzz-smoke/ for --smoke); the corpus
# grown by campaigns in $FUZZ_OUT/corpus/<harness>/, each process's log in
# $FUZZ_OUT/logs/<harness>.<n>.log.  A process that stops on a finding is
# started again until its time is used up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

smoke=0
seconds=60
if [[ ${1:-} == --smoke ]]; then
  smoke=1
  seconds=${FUZZ_SMOKE_SECONDS:-4}
elif [[ -n ${1:-} ]]; then
  seconds=$1
fi
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "usage: scripts/fuzz.sh [SECONDS | --smoke]" >&2; exit 2; }

build=${FUZZ_BUILD_DIR:-build-fuzz}
# A smoke run starts from nothing and keeps to the build tree, so it never
# touches a campaign's corpus.
case $build in /*) build_abs=$build ;; *) build_abs=$root/$build ;; esac
if ((smoke)); then out=${FUZZ_OUT:-$build_abs/fuzz-smoke}; else out=${FUZZ_OUT:-$root/fuzz-out}; fi
jobs=${FUZZ_JOBS:-$(nproc)}

# harness: the readers' tests folders holding its regression inputs, and
# whether leaks are reported.  The programs driven whole (palvin, ostrel,
# kestin, marlish, telmar and the tools after them) keep their tables until
# they exit, as their rules say, and a run they end is cut short; leaks are checked where a library is
# called.
declare -A REGRESS=(
  [ucode]=ucodelib/tests/fuzz [palvin]=codegen/tests/fuzz/palvin [listing]=codegen/tests/fuzz/listing [ostrel]=asm/tests/fuzz
  [symtab]=platform/symtab/tests/fuzz [obj]="platform/ldfcn/tests/fuzz marlish/tests/fuzz" [ldfcn]=platform/ldfcn/tests/fuzz
  [kestin]=objtools/kestin/tests/fuzz [disasm]=platform/disasm/tests/fuzz [marlish]=marlish/tests/fuzz
  [linker]=link/tests/fuzz
  [dump]=objtools/dump/tests/fuzz [size]=objtools/size/tests/fuzz [rumbel]=objtools/rumbel/tests/fuzz
  [strip]=objtools/strip/tests/fuzz [pimsey]=objtools/pimsey/tests/fuzz [pellow]=objtools/pellow/tests/fuzz
  [hasket]=profiling/tests/fuzz/hasket [bredon]=ucodetools/bredon/tests/fuzz [yondle]=ucodetools/yondle/tests/fuzz
  [yondle_fb]=ucodetools/yondle/tests/fuzz_fb [loopopt]=loopopt/tests/fuzz [corvin]=link/tests/fuzz_corvin
  [zalto]=profiling/tests/fuzz/zalto [vornic]=profiling/tests/fuzz/vornic [drovel]=profiling/drovel/tests/fuzz
)
declare -A LEAKS=(
  [ucode]=1 [palvin]=0 [listing]=0 [ostrel]=0 [symtab]=1 [obj]=1 [ldfcn]=1 [kestin]=0 [disasm]=1 [marlish]=0 [linker]=0
  [dump]=0 [size]=0 [rumbel]=0 [strip]=0 [pimsey]=0 [pellow]=0 [hasket]=0 [bredon]=0 [yondle]=0 [yondle_fb]=0
  [loopopt]=0 [corvin]=0 [zalto]=0 [vornic]=0 [drovel]=0
)
declare -A DICT=(
  [ucode]=words [palvin]=words [listing]=words [ostrel]=words [symtab]=symtab [obj]=objects [ldfcn]=objects
  [kestin]=objects [disasm]=words [marlish]=objects [linker]=objects
  [dump]=objects [size]=objects [rumbel]=symtab [strip]=objects [pimsey]=namelist [pellow]=objects
  [hasket]=feedback [bredon]=words [yondle]=words [yondle_fb]=feedback [loopopt]=words [corvin]=objects
  [zalto]=objects [vornic]=objects [drovel]=objects
)
harnesses=(ucode palvin listing ostrel symtab obj ldfcn kestin disasm marlish linker
           dump size rumbel strip pimsey pellow hasket bredon yondle yondle_fb loopopt corvin zalto vornic drovel)
if [[ -n ${FUZZ_HARNESSES:-} ]]; then
  read -ra harnesses <<<"$FUZZ_HARNESSES"
  for h in "${harnesses[@]}"; do
    [[ -n ${REGRESS[$h]+set} ]] || { echo "fuzz: no harness named $h" >&2; exit 2; }
  done
fi

build_type_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g")
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DFUZZ=ON "${build_type_flags[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target fuzz_all

bin=$build/fuzz
# palvin frees millions of small blocks a minute: ASan's default 256 MB
# quarantine of freed blocks, with their bookkeeping, alone passes the
# 512 MB limit while the live heap is 30 MB.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-rss_limit_mb=512 -malloc_limit_mb=512 -timeout=10 -close_fd_mask=3 -print_final_stats=1)
# CI's smoke run mutates from a fixed seed, so every run explores the same
# inputs (as far as its few seconds reach) and a finding there replays;
# campaigns start from fresh seeds to reach further.
if ((smoke)); then common+=(-seed=1); fi

# One fuzzing process of harness $1, numbered $2; the processes of a harness
# share its corpus, each adding what it finds.
run_one() {
  local h=$1 n=$2 corpus=$out/corpus/$1 found=$out/findings/$1 log=$out/logs/$1.$2.log
  local -a dirs=("$corpus" "$bin/seeds/$h")
  local r
  for r in ${REGRESS[$h]}; do
    [[ -d $r ]] && dirs+=("$root/$r")
  done
  # The harnesses' working folders go where this run removes them.
  local tmp=$out/tmp/$h.$n
  mkdir -p "$corpus" "$found" "$tmp"
  : >"$log"
  local end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    TMPDIR=$tmp ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=${LEAKS[$h]}" "$bin/${h}_fuzz" "${common[@]}" -detect_leaks="${LEAKS[$h]}" -artifact_prefix="$found/" \
      -dict="$root/fuzz/dicts/${DICT[$h]}.dict" \
      -max_total_time=$((end - SECONDS)) "${dirs[@]}" >>"$log" 2>&1 || true
    rm -rf "${tmp:?}"/*
    ((smoke)) && break
  done
}

# Findings and logs are this run's; a campaign's corpus is kept and grown.
rm -rf "$out/logs" "$out/findings" "$out/tmp"
mkdir -p "$out/logs"
if ((smoke)); then rm -rf "$out/corpus"; fi
if ((smoke)); then
  # Every harness at once, FUZZ_JOBS at a time, one process each.
  running=0
  for h in "${harnesses[@]}"; do
    run_one "$h" 1 &
    running=$((running + 1))
    if ((running >= jobs)); then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait
else
  for h in "${harnesses[@]}"; do
    for ((n = 1; n <= jobs; n++)); do run_one "$h" "$n" & done
    wait
  done
fi
rm -rf "$out/tmp"

# Per harness: executions (summed over processes and restarts), corpus
# size, findings.
status=0
printf '%-8s %12s %8s %9s\n' harness executions corpus findings
for h in "${harnesses[@]}"; do
  logs=("$out/logs/$h".*.log)
  execs=$(cat "${logs[@]}" | { grep -o 'stat::number_of_executed_units: *[0-9]*' || true; } | awk '{s += $2} END {print s + 0}')
  corpus=$(find "$out/corpus/$h" -type f | wc -l)
  found=$(find "$out/findings/$h" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  # A process that ended without libFuzzer's final figures did not finish
  # cleanly.
  missing=0
  for log in "${logs[@]}"; do grep -q 'stat::number_of_executed_units' "$log" || missing=$((missing + 1)); done
  if ((missing)); then found="$found ($missing without final figures)"; status=1; fi
  [[ $found == 0 ]] || status=1
  printf '%-8s %12s %8s %9s\n' "$h" "$execs" "$corpus" "$found"
done
((status == 0)) || echo "fuzz: findings kept in $out/findings (logs in $out/logs)"
exit $status
