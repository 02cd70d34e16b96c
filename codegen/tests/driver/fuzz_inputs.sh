#!/usr/bin/env bash
# Fuzzing inputs of codegen/tests/fuzz/palvin that are no large sets, run as
# the palvin harness ran them: the first byte's high two bits pick the level,
# the rest is the ucode file, compiled against the symbol table of the suite
# program the harness gave it.  palvin must end with its own status (0, or 1
# with its message) and the sanitizers stay silent.
set -u
src=${MIPS_SRC_DIR:?}
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
mksymt=$bin/testsupport/symtab/mksymt
regress=$src/codegen/tests/fuzz/palvin
find . -mindepth 1 -delete
pass=0
fail=0
ok() { pass=$((pass + 1)); echo "ok   $*"; }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

# input, the suite program whose symbol table it was found with, the
# message palvin must end with ("" for none in particular).
cases=(
  # A parameter stored through the stack pointer with data type 243.
  "store_bad_dtype programs/floats palvin: internal"
  # A set load at offset 2^31-1 split into words: the words' offsets wrap.
  "set_offset_wrap branch_fixtures/br"
  # Stores whose values share their subexpressions level upon level: each
  # store's reads were walked as a tree, for minutes.
  "cse_shared_sums_o0 branch_fixtures/dw"
  "cse_shared_sums_o2 branch_fixtures/br"
  # The same sums reset for a second generation of the procedure.
  "regen_shared_sums branch_fixtures/dw"
  # A popped value whose tree shares its sums level upon level: the search
  # for a side effect walked it as a tree.
  "pop_shared_sums branch_fixtures/br"
)
levels=(-O0 -O1 -O2 -O1)
for c in "${cases[@]}"; do
  read -r name prog want <<<"$c"
  "$mksymt" "$src/codegen/tests/$prog.sym" "$name.T" || { bad "$name: mksymt"; continue; }
  tail -c +2 "$regress/$name" > "$name.F"
  first=$(od -An -tu1 -N1 "$regress/$name" | tr -d ' ')
  timeout 60 "$palvin" "${levels[first >> 6]}" -t "$name.T" -o "$name.G" "$name.F" > "$name.out" 2> "$name.err"
  st=$?
  if [[ $st != 0 && $st != 1 ]] || grep -q -e 'runtime error' -e 'Sanitizer' "$name.err"; then
    bad "$name: status $st"
    head -5 "$name.err"
  elif [[ -n $want ]] && ! grep -qF "$want" "$name.err"; then
    bad "$name: status $st without '$want'"
    head -5 "$name.err"
  else
    ok "$name"
  fi
done
echo "$pass passed, $fail failed"
[[ $fail == 0 ]]
