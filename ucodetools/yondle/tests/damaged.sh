#!/usr/bin/env bash
# Damaged inputs never crash yondle: copies of the suite programs cut
# short, with bytes changed, words set to awkward values or runs of words
# removed or repeated (ucode_mutate), and a feedback file cut at every few
# bytes or with bytes set to 0xff, and its symbol table damaged the same
# ways, end with status 0 or 1, and the
# sanitizers of the test build report nothing.  A run that ends with 1 says
# why on standard error and leaves no output; one that ends with 0 wrote a
# program that kimber reads back to its end.
#
#   damaged.sh [COUNT]   (copies per program, default 8)
set -uo pipefail
count=${1:-8}
bin=${MIPS_BIN_DIR:?}
progs=${MIPS_SRC_DIR:?}/codegen/tests/programs
export ASAN_OPTIONS=detect_leaks=0:exitcode=99
export UBSAN_OPTIONS=print_stacktrace=1:exitcode=99
pass=0
fail=0
readable() {  # output
  "$bin/kimber/kimber" -n "$1" > /dev/null 2>&1
}
# One run; the file names are relative to the current directory.
judge() {  # label status errfile outfile
  local label=$1 status=$2 err=$3 out=$4
  if ((status > 1)) || grep -q -E 'AddressSanitizer|runtime error:|Sanitizer' "$err" ||
     { ((status == 1)) && [[ ! -s $err || -e $out ]]; } ||
     { ((status == 0)) && ! readable "$out"; }; then
    fail=$((fail + 1))
    echo "FAIL $label: status $status"
    head -5 "$err"
  else
    pass=$((pass + 1))
  fi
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
    judge "$n/m$k.F" "$status" "$n/err.txt" "$n/out.F"
  done
done

# A feedback file with names, procedure, call and block entries, for the
# strings program.
mkdir -p fb
cat > fb/desc <<'DESC'
arg vornic
name strings.c my_strlen
name strings.c reverse
name strings.c nothing
proc 0 100 18 0x80000000 1
call 1 10 5
call 2 0 1
bb 0 1
proc 1 300 44 0 0
bb 0 1
bb 1 2
DESC
"$bin/testsupport/feedback/mkfeedback" fb/desc fb/good.fb || { echo "FAIL feedback fixture"; exit 1; }
cp strings/in.T fb/in.T
"$bin/testsupport/ucode/ucasm" "$progs/strings.u" fb/in.F || exit 1
size=$(stat -c %s fb/good.fb)
cases=()
for ((k = 0; k < size; k += 9)); do head -c "$k" fb/good.fb > "fb/cut$k.fb"; cases+=("fb/cut$k.fb"); done
for ((k = 4; k < size; k += 13)); do
  cp fb/good.fb "fb/ff$k.fb"
  printf '\377' | dd of="fb/ff$k.fb" bs=1 seek="$k" conv=notrunc status=none
  cases+=("fb/ff$k.fb")
done
for f in "${cases[@]}"; do
  status=0
  rm -f fb/out.F
  timeout 60 "$bin/ucodetools/yondle/yondle" fb/in.F -f "$f" -t fb/in.T -o fb/out.F > fb/out.txt 2> fb/err.txt || status=$?
  judge "$f" "$status" fb/err.txt fb/out.F
done
size=$(stat -c %s fb/in.T)
tables=()
for ((k = 0; k < size; k += 89)); do head -c "$k" fb/in.T > "fb/cut$k.T"; tables+=("fb/cut$k.T"); done
for ((k = 0; k < size; k += 67)); do
  cp fb/in.T "fb/ff$k.T"
  printf '\377\377\377\177' | dd of="fb/ff$k.T" bs=1 seek="$k" conv=notrunc status=none
  tables+=("fb/ff$k.T")
done
for t in "${tables[@]}"; do
  status=0
  rm -f fb/out.F
  timeout 60 "$bin/ucodetools/yondle/yondle" fb/in.F -f fb/good.fb -t "$t" -o fb/out.F > fb/out.txt 2> fb/err.txt || status=$?
  judge "$t" "$status" fb/err.txt fb/out.F
done
# A formal at the lowest offset a word holds: its move to the new layout
# (offset 4, behind the first formal) spans more than 31 bits, and the load
# of it still lands at 4.
mkdir -p low
sed -e 's/^ PDEF J P 10 4 4 1$/ PDEF J P 10 -2147483648 4 1/' -e 's/^ LOD  J P 10 4 4$/ LOD  J P 10 -2147483648 4/' \
  "$progs/sort.u" > low/in.u
if grep -q -- '-2147483648' low/in.u && "$bin/testsupport/ucode/ucasm" low/in.u low/in.F; then
  status=0
  timeout 60 "$bin/ucodetools/yondle/yondle" low/in.F -o low/out.F > low/out.txt 2> low/err.txt || status=$?
  judge low/in.F "$status" low/err.txt low/out.F
  if [[ $status == 0 ]] && "$bin/kimber/kimber" low/out.F > low/out.u 2>&1 &&
     grep -q '^ *LOD  J P 10 4 4$' low/out.u && ! grep -q -- '-2147483648' low/out.u; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAIL low/in.F: status $status, the formal's load not moved to offset 4"
  fi
else
  echo "FAIL fixture low"
  fail=$((fail + 1))
fi
echo "$pass passed, $fail failed"
((fail == 0))
