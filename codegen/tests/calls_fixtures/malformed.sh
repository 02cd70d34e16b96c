#!/usr/bin/env bash
# Malformed ucode never crashes palvin: damaged copies of the test
# programs (cut short, bytes changed, words set to awkward values, words
# removed or repeated; see mutate.cpp) are compiled at two levels.  palvin
# must end with status 0 or 1, within the time limit, and the sanitizers
# of the test build must report nothing.  Leak reports are left out: a run
# that ends on an internal error keeps its memory to the end.
#
#   malformed.sh [COUNT]   (copies per program, default 120)
set -uo pipefail
count=${1:-120}
src=${MIPS_SRC_DIR:?}/codegen/tests
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
pass=0
fail=0

fixture() {  # name ucode sym
  local name=$1
  mkdir -p "$name"
  sed 's/@C0@/3/g; s/@S1@/6/g; s/@C2@/11/g; s/@S3@/14/g' "$2" > "$name/in.u"
  "$bin/testsupport/ucode/ucasm" "$name/in.u" "$name/in.F" && "$bin/testsupport/symtab/mksymt" "$3" "$name/in.T" &&
    "$bin/testsupport/ucode/ucode_mutate" "$name/in.F" "$name" "$count" "${#name}"
}

names=()
for u in "$src"/programs/*.u; do
  n=$(basename "$u" .u)
  fixture "$n" "$u" "$src/programs/$n.sym" && names+=("$n") || { echo "FAIL fixture $n"; fail=$((fail + 1)); }
done
fixture calls "$src/calls_fixtures/calls.u" "$src/calls_fixtures/calls.sym" && names+=(calls) ||
  { echo "FAIL fixture calls"; fail=$((fail + 1)); }

declare -A seen
for n in "${names[@]}"; do
  for ((k = 0; k < count; k++)); do
    for level in -O1 -O3; do
      input=$n/m$k.F
      status=0
      timeout 60 "$palvin" $level -t "$n/in.T" -o "$n/out.G" "$input" > "$n/out.txt" 2> "$n/err.txt" || status=$?
      if [[ $status -gt 1 ]] || grep -q -E 'ERROR: AddressSanitizer|runtime error:|Sanitizer' "$n/err.txt"; then
        fail=$((fail + 1))
        echo "FAIL $input $level: status $status"
        head -5 "$n/err.txt"
      else
        pass=$((pass + 1))
        # The internal errors the damage leads to, for the record.
        if [[ $status -eq 1 ]]; then
          msg=$(sed -n 2p "$n/err.txt" | sed 's/^ *//')
          [[ -z $msg ]] && msg=$(head -1 "$n/err.txt")
          seen[$msg]=$((${seen[$msg]:-0} + 1))
        fi
      fi
    done
  done
done
echo "messages of the runs that ended with status 1:"
for m in "${!seen[@]}"; do printf '%6d  %s\n' "${seen[$m]}" "$m"; done | sort -rn
echo "$pass passed, $fail failed"
((fail == 0))
