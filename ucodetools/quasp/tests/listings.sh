#!/usr/bin/env bash
# quasp on real listings: `kimber -n` of programs of the whole-program
# suite, each merged with itself and with variants of it.  Every line of each file must appear once, in
# order, on its own side of the listing (the listing split at its "/" in
# column 42, each input line normalised by the same rules: the name kept
# only for LAB, CLAB and LDEF and cut to 32 characters, LOC as two 8-column
# numbers, tabs as blanks, the left half cut at 40 columns), and each closing
# count must equal the file's lines outside COMM, LOC, OPTN, SWP and VREG.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
progs=${MIPS_SRC_DIR:?}/codegen/tests/programs
pass=0
fail=0

# normalise LEFT|RIGHT < listing-of-one-file
normalise() {
  awk -v side="$1" '
  {
    line = $0; name = ""
    if (substr(line, 1, 1) != " ") {
      n = index(line, " "); if (n == 0) n = length(line) + 1
      name = substr(line, 1, n - 1); line = substr(line, n)
      if (length(name) > 32) name = substr(name, 1, 32)
    }
    match(line, /^ */); indent = RLENGTH; line = substr(line, indent + 1)
    mnem = substr(line, 1, 4); rest = substr(line, 5)
    while (length(mnem) < 4) mnem = mnem " "
    head = ""
    if (mnem == "LAB " || mnem == "CLAB" || mnem == "LDEF") head = name
    head = head sprintf("%" indent "s", "") mnem
    if (mnem == "LOC ") {
      split(rest, f, " "); sub(/^ *[-+]?[0-9]+ *[-+]?[0-9]+/, "", rest)
      head = head sprintf("%8d %8d", f[1], f[2])
    }
    gsub(/\t/, " ", rest)
    out = head rest
    if (side == "LEFT" && length(head) <= 40) out = substr(out, 1, 40)
    sub(/ +$/, "", out)
    print out
  }'
}

check_pair() {  # a b
  local a=$1 b=$2 what="$1 / $2"
  local ok=1
  "$bin/ucodetools/quasp/quasp" "$a.txt" "$b.txt" list.txt 2> err.txt
  [[ $? == 0 && ! -s err.txt ]] || { ok=0; echo "--- $what: status or messages"; cat err.txt; }
  body=$(head -n -2 list.txt)
  if grep -qv '^.\{41\}/' <<< "$body"; then ok=0; echo "--- $what: a line without / in column 42"; fi
  cut -c1-41 <<< "$body" | sed 's/ *$//' | grep -v '^$' > left.got
  cut -c43- <<< "$body" | sed 's/ *$//' | grep -v '^$' > right.got
  normalise LEFT < "$a.txt" > left.want
  normalise RIGHT < "$b.txt" > right.want
  cmp -s left.want left.got || { ok=0; echo "--- $what: left side"; diff left.want left.got | head; }
  cmp -s right.want right.got || { ok=0; echo "--- $what: right side"; diff right.want right.got | head; }
  n1=$(grep -cvE '^[^ ]* +(COMM|LOC |OPTN|SWP |VREG)' "$a.txt")
  n2=$(grep -cvE '^[^ ]* +(COMM|LOC |OPTN|SWP |VREG)' "$b.txt")
  want=$(printf -- '- - -%12d OF UCODE LINES IN 1ST UCODE FILE\n- - -%12d OF UCODE LINES IN 2ND UCODE FILE' "$n1" "$n2")
  [[ $(tail -n 2 list.txt) == "$want" ]] || { ok=0; echo "--- $what: counts"; tail -n 2 list.txt; echo "want $n1 $n2"; }
  if ((ok)); then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; fi
}

for p in strings sort cases arrays floats sets; do
  "$bin/testsupport/ucode/ucasm" "$progs/$p.u" "$p.F" && "$bin/kimber/kimber" -n "$p.F" "$p.txt" ||
    { echo "FAIL fixture $p"; exit 1; }
done
# The integrator's output for a program, listed the same way.
"$bin/ucodetools/yondle/yondle" strings.F -o strings_y.F && "$bin/kimber/kimber" -n strings_y.F strings_y.txt ||
  { echo "FAIL yondle fixture"; exit 1; }
# Variants of the same programs, as a pass that rewrites procedures would
# leave them: an extra source location with its code; every LDC doubled
# (procedures longer in one file); a source location dropped.
awk '/ LOC / && !done { print; print " LOC  1 99999"; print " LDC  J 4 7"; print " POP  J"; done = 1; next } { print }' \
  strings.txt > strings_x.txt
awk '/ LDC / { print } { print }' sort.txt > sort_y.txt
awk '/ LOC / && ++n == 3 { next } { print }' cases.txt > cases_z.txt
for pair in "strings strings" "strings strings_y" "strings_y strings" "sort sort" "cases cases" "arrays arrays" "floats floats" "sets sets" \
            "strings strings_x" "strings_x strings" "sort sort_y" "sort_y sort" "cases cases_z" "cases_z cases"; do
  # shellcheck disable=SC2086
  check_pair $pair
done
echo "$pass passed, $fail failed"
((fail == 0))
