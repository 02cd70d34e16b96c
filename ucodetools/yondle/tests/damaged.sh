#!/usr/bin/env bash
# Damaged ucode never crashes yondle: copies of the suite programs cut
# short, with bytes changed, words set to awkward values or runs of words
# removed or repeated (ucode_mutate) end with status 0 or 1, and the
# sanitizers of the test build report nothing.  A run that ends with 1 says
# why on standard error and leaves no output; one that ends with 0 wrote
# the program as it read it.
#
#   damaged.sh [COUNT]   (copies per program, default 12)
set -uo pipefail
count=${1:-12}
bin=${MIPS_BIN_DIR:?}
progs=${MIPS_SRC_DIR:?}/codegen/tests/programs
export ASAN_OPTIONS=detect_leaks=0:exitcode=99
export UBSAN_OPTIONS=print_stacktrace=1:exitcode=99
pass=0
fail=0
# What yondle copies of an accepted input: everything before its closing
# STP record (the last 8 bytes of the output, written anew).
same_program() {  # input output
  local keep=$(($(stat -c %s "$2") - 8))
  ((keep > 0)) && cmp -s <(head -c "$keep" "$1") <(head -c "$keep" "$2")
}
for u in "$progs"/*.u; do
  n=$(basename "$u" .u)
  mkdir -p "$n"
  "$bin/testsupport/ucode/ucasm" "$u" "$n/in.F" && "$bin/testsupport/symtab/mksymt" "$progs/$n.sym" "$n/in.T" &&
    "$bin/testsupport/ucode/ucode_mutate" "$n/in.F" "$n" "$count" "${#n}" || { echo "FAIL fixture $n"; fail=$((fail + 1)); continue; }
  for ((k = 0; k < count; k++)); do
    status=0
    rm -f "$n/out.F"
    timeout 60 "$bin/ucodetools/yondle/yondle" "$n/m$k.F" -t "$n/in.T" -o "$n/out.F" > "$n/out.txt" 2> "$n/err.txt" || status=$?
    if ((status > 1)) || grep -q -E 'AddressSanitizer|runtime error:|Sanitizer' "$n/err.txt" ||
       { ((status == 1)) && [[ ! -s $n/err.txt || -e $n/out.F ]]; } ||
       { ((status == 0)) && ! same_program "$n/m$k.F" "$n/out.F"; }; then
      fail=$((fail + 1))
      echo "FAIL $n/m$k.F: status $status"
      head -5 "$n/err.txt"
    else
      pass=$((pass + 1))
    fi
  done
done
echo "$pass passed, $fail failed"
((fail == 0))
