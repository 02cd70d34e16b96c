#!/usr/bin/env bash
# Every ucode fixture of the tree passes through loopopt unchanged with
# -Xabort, and so do the fixtures without loops through the full cycle:
# the output equals the input byte for byte and the status is 0.
set -uo pipefail
src=${MIPS_SRC_DIR:?}
bin=${MIPS_BIN_DIR:?}
loopopt=$bin/loopopt/loopopt
ucasm=$bin/testsupport/ucode/ucasm
pass=0
fail=0
assembled=0

check() {  # what status expected actual
  if [[ $2 == 0 ]] && cmp -s "$3" "$4"; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAIL $1 (status $2)"
  fi
}

for u in "$src"/codegen/tests/programs/*.u "$src"/codegen/tests/*_fixtures/*.u "$src"/loopopt/tests/programs/*.u; do
  name=$(basename "$(dirname "$u")")_$(basename "$u" .u)
  # The call fixtures carry placeholders their own scripts fill in.
  sed 's/@C0@/3/g; s/@S1@/6/g; s/@C2@/11/g; s/@S3@/14/g' "$u" > "$name.u"
  # Some fixtures are deliberately not ucasm input (their scripts make them).
  "$ucasm" "$name.u" "$name.F" 2> /dev/null || continue
  assembled=$((assembled + 1))
  status=0
  "$loopopt" -Xabort "$name.F" "$name.a.F" > "$name.a.txt" || status=$?
  check "$name -Xabort" $status "$name.F" "$name.a.F"
  # Without loops the analysis changes nothing either.
  grep -q '^ *LBGN' "$name.u" && continue
  status=0
  "$loopopt" "$name.F" "$name.o.F" > "$name.o.txt" || status=$?
  check "$name" $status "$name.F" "$name.o.F"
  # One name: the ucode goes to standard output (the whole programs suffice).
  [[ $u == */programs/* ]] || continue
  status=0
  "$loopopt" "$name.F" > "$name.s.F" || status=$?
  check "$name (standard output)" $status "$name.F" "$name.s.F"
done
# The fixtures are there: a glob that found nothing must not pass.
if ((assembled < 20)); then
  echo "FAIL only $assembled fixtures assembled"
  fail=$((fail + 1))
fi
echo "$pass passed, $fail failed"
((fail == 0))
