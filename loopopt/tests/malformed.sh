#!/usr/bin/env bash
# Damaged ucode never crashes loopopt: copies of the DO-loop corpus and of
# the code generator's programs, cut short, with bytes changed, words set
# to awkward values, or words removed or repeated, must end with status 0
# or 1, in time, with the sanitizers of the test build silent.
#
#   malformed.sh [COUNT]   (copies per program, default 60)
set -uo pipefail
count=${1:-60}
src=${MIPS_SRC_DIR:?}
bin=${MIPS_BIN_DIR:?}
loopopt=$bin/loopopt/loopopt
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
pass=0
fail=0
for u in "$src"/loopopt/tests/programs/*.u "$src"/codegen/tests/programs/*.u; do
  n=$(basename "$u" .u)
  mkdir -p "$n"
  if ! { "$bin/testsupport/ucode/ucasm" "$u" "$n/in.F" &&
         "$bin/testsupport/ucode/ucode_mutate" "$n/in.F" "$n" "$count" "${#n}"; }; then
    echo "FAIL fixture $n"
    fail=$((fail + 1))
    continue
  fi
  for ((k = 0; k < count; k++)); do
    for opts in "" "-Xprint -Xmain"; do
      status=0
      # shellcheck disable=SC2086
      timeout 60 "$loopopt" $opts "$n/m$k.F" "$n/out.F" > "$n/out.txt" 2> "$n/err.txt" || status=$?
      if [[ $status -gt 1 ]] || grep -q -E 'AddressSanitizer|runtime error:|Sanitizer' "$n/err.txt"; then
        fail=$((fail + 1))
        echo "FAIL $n/m$k.F $opts: status $status"
        head -5 "$n/err.txt"
      else
        pass=$((pass + 1))
      fi
    done
  done
done
echo "$pass passed, $fail failed"
((fail == 0))
