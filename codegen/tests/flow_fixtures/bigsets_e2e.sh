#!/usr/bin/env bash
# Large sets through palvin:
#   - bigsets.u, whose sets are as long as palvin lowers word by word
#     (16,384 bytes), compiled for each byte order and run under qemu against
#     the same procedures in C run on the host;
#   - the same program with its 16,384-byte sets 4 bytes longer, and the
#     fuzzing inputs of codegen/tests/fuzz/palvin that once ran palvin out of
#     time, memory or stack with large sets: each ends at once with the
#     internal error "set too large" (status 1) and no output file;
#   - the fuzzing input whose set constant has a negative length (its
#     element count once overflowed): palvin ends with its own message and
#     the sanitizers stay silent.
set -u
src=${MIPS_SRC_DIR:?}/codegen/tests/flow_fixtures
regress=$MIPS_SRC_DIR/codegen/tests/fuzz/palvin
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
ucasm=$bin/testsupport/ucode/ucasm
mksymt=$bin/testsupport/symtab/mksymt
run=$MIPS_SRC_DIR/testsupport/binasm/binasm_run.sh
pass=0
fail=0

ok() { pass=$((pass + 1)); echo "ok   $*"; }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

"$ucasm" "$src/bigsets.u" bigsets.F && "$mksymt" "$src/bigsets.sym" bigsets.T &&
  cc -std=c99 -O0 -I"$src" -o bigsets.host "$src/bigsets_driver.c" "$src/bigsets_ref.c" &&
  ./bigsets.host > bigsets.expected || { echo "FAIL bigsets: fixture"; exit 1; }

for case in "EB -O2" "EL -O0"; do
  read -r endian level <<< "$case"
  tag=big.$endian$level
  if ! "$palvin" "-$endian" "$level" -t bigsets.T -temp "$tag.tmp" -o "$tag.G" bigsets.F 2> "$tag.err" ||
     [[ -s $tag.err ]]; then
    head -5 "$tag.err"
    bad "bigsets $level -$endian: palvin"
    continue
  fi
  if "$run" "-$endian" -k "$tag" "$tag.G" bigsets.T "$src/bigsets_driver.c" bigsets.expected > "$tag.log" 2>&1; then
    ok "bigsets $level -$endian under qemu"
  else
    tail -20 "$tag.log"
    bad "bigsets $level -$endian under qemu"
  fi
done

# refused NAME INPUT: palvin -O2 on INPUT must end with the internal error
# and write nothing.  The cap on its run only turns a regression into a
# failure instead of a hang.
refused() {
  local name=$1 input=$2
  rm -f "$name.G"
  timeout 120 /usr/bin/time -f %M -o "$name.rss" "$palvin" -O2 -t bigsets.T -temp "$name.tmp" \
    -o "$name.G" "$input" > "$name.out" 2> "$name.err"
  local status=$? rss
  rss=$(tail -n 1 "$name.rss" 2> /dev/null)
  if [[ $status == 1 ]] && grep -q '^ *set too large$' "$name.err" && [[ ! -e $name.G ]] &&
     [[ $rss =~ ^[0-9]+$ ]] && ((rss < 256 * 1024)); then
    ok "$name refused"
  else
    bad "$name refused (status $status, ${rss:-?} KB at the peak)"
    head -5 "$name.err"
  fi
}

sed -E 's/^( (LOD|STR)  S S 2[45] 0) 16384$/\1 16388/' "$src/bigsets.u" > longer.u
if grep -q ' 16388$' longer.u && "$ucasm" longer.u longer.F; then
  refused "16,388-byte sets" longer.F
else
  bad "16,388-byte sets: fixture"
fi

# The fuzzing inputs (their first byte picks the harness's symbol table and
# level): a store of 134,217,724 bytes (once 32 million word stores), an
# equality of two 262,144-byte sets (a chain of 65,536 word tests that
# overflowed the stack), 40 copies of 16,384-byte sets in one procedure.
for input in set_store_128mb set_equ_256k set_copies_16k; do
  tail -c +2 "$regress/$input" > "$input.F"
  refused "$input" "$input.F"
done

# An 8-byte set united with itself 24 times through DUP was copied 2^24
# times for each word (2 GB, then refused); each word's copy now shares its
# operands as the set does, and the input compiles in a few megabytes (the bound allows for the
# sanitizers).
input=set_dup_union
tail -c +2 "$regress/$input" > "$input.F"
timeout 120 /usr/bin/time -f %M -o "$input.rss" "$palvin" -O2 -t bigsets.T -temp "$input.tmp" \
  -o "$input.G" "$input.F" > "$input.out" 2> "$input.err"
status=$?
rss=$(tail -n 1 "$input.rss" 2> /dev/null)
if [[ $status == 0 && -s $input.G && $rss =~ ^[0-9]+$ ]] && ((rss < 256 * 1024)); then
  ok "$input compiled"
else
  bad "$input compiled (status $status, ${rss:-?} KB at the peak)"
  head -5 "$input.err"
fi

input=set_const_negative_length
tail -c +2 "$regress/$input" > "$input.F"
timeout 120 "$palvin" -O0 -t bigsets.T -temp "$input.tmp" -o "$input.G" "$input.F" > "$input.out" 2> "$input.err"
status=$?
if [[ $status == 1 ]] && grep -q '^palvin: internal' "$input.err" && ! grep -q 'runtime error\|Sanitizer' "$input.err"; then
  ok "$input: palvin's own error"
else
  bad "$input (status $status)"
  head -5 "$input.err"
fi

echo "$pass passed, $fail failed"
[[ $fail == 0 ]]
