#!/usr/bin/env bash
# Every ucode fixture of the tree passes through loopopt unchanged with
# -Xabort (the output equals the input byte for byte, status 0).  Through
# the full cycle the fixtures without loops lose only the labels that
# nothing names: their listings (kimber -n) equal the input's with those
# labels dropped.
set -uo pipefail
src=${MIPS_SRC_DIR:?}
bin=${MIPS_BIN_DIR:?}
loopopt=$bin/loopopt/loopopt
ucasm=$bin/testsupport/ucode/ucasm
kimber=$bin/kimber/kimber
pass=0
fail=0
assembled=0

# The listing of a ucode file without the labels that no jump names (a
# label whose first operand has the bit of value 8 stays).
unnamed_labels_dropped() {
  "$kimber" -n "$1" 2> /dev/null | awk '
    { lines[NR] = $0 }
    $1 ~ /^(FJP|TJP|UJP|LDEF)$/ { named[$2] = 1 }
    $1 == "XJP" { named[$4] = 1 }
    END { for (i = 1; i <= NR; i++) {
            split(lines[i], w, " ")
            if (lines[i] ~ /^L[0-9]+ LAB/ && !(w[1] in named) && int(w[3] / 8) % 2 == 0) continue
            print lines[i] } }'
}

listing_check() {  # what status input output
  if [[ $2 == 0 ]] && diff <(unnamed_labels_dropped "$3") <("$kimber" -n "$4" 2> /dev/null) > /dev/null; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAIL $1 (status $2)"
  fi
}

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
  grep -q '^ *LBGN' "$name.u" && continue
  status=0
  "$loopopt" "$name.F" "$name.o.F" > "$name.o.txt" || status=$?
  # flowprop is written for the data flow to rewrite; its runs check it.
  if [[ $name == programs_flowprop ]]; then
    [[ $status == 0 ]] && pass=$((pass + 1)) || { fail=$((fail + 1)); echo "FAIL $name (status $status)"; }
  else
    listing_check "$name" $status "$name.F" "$name.o.F"
  fi
  # One name: the ucode goes to standard output (the whole programs suffice).
  [[ $u == */programs/* ]] || continue
  status=0
  "$loopopt" "$name.F" > "$name.s.F" || status=$?
  check "$name (standard output)" $status "$name.o.F" "$name.s.F"
done
# The fixtures are there: a glob that found nothing must not pass.
if ((assembled < 20)); then
  echo "FAIL only $assembled fixtures assembled"
  fail=$((fail + 1))
fi
echo "$pass passed, $fail failed"
((fail == 0))
