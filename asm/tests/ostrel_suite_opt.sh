#!/bin/bash
# What the optimising passes do to palvin's whole-program suite, on MIPS I:
# palvin -O2 output assembled at ostrel -O2 -peepdbg gives a non-empty
# peephole trace for every program, and the three store/reload pairs through
# $sp in cases.u's tails (sw $14,4($29) directly followed by lw $15,4($29))
# become moves; and on copies of the same binasm without .option records,
# the -O2 objects hold fewer nop words than the -O0 ones.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
src=${MIPS_SRC_DIR:?}
dir=$src/codegen/tests/programs
ostrel=$bin/asm/ostrel
failures=0
find . -mindepth 1 -delete
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
nops() {  # object -> number of nop words in its text
  mips-linux-gnu-objdump -d -z -b ecoff-bigmips -m mips:3000 "$1" | awk '$2 == "00000000" { n++ } END { print n + 0 }'
}
total0=0
total2=0
for u in "$dir"/*.u; do
  name=$(basename "$u" .u)
  if ! { "$bin/testsupport/ucode/ucasm" "$u" "$name.F" &&
         "$bin/testsupport/symtab/mksymt" "$dir/$name.sym" "$name.T" &&
         "$bin/codegen/palvin" -O2 -o "$name.G" "$name.F" &&
         "$bin/testsupport/binasm/binasm_noopt" "$name.G" "$name.noopt.G"; }; then
    fail "$name: fixtures"
    continue
  fi
  "$ostrel" -O2 -peepdbg -t "$name.T" -o "$name.peep.o" "$name.G" > "$name.peep.txt" 2> "$name.peep.err" ||
    fail "$name: ostrel -O2 -peepdbg: $(cat "$name.peep.err")"
  cat "$name.peep.txt" >> suite.peep.txt
  for level in 0 2; do
    "$ostrel" -O$level -t "$name.T" -o "$name.O$level.o" "$name.noopt.G" 2> "$name.O$level.err" ||
      fail "$name: ostrel -O$level: $(cat "$name.O$level.err")"
    [[ -s $name.O$level.err ]] && fail "$name: ostrel -O$level said: $(cat "$name.O$level.err")"
  done
  n0=$(nops "$name.O0.o")
  n2=$(nops "$name.O2.o")
  echo "$name: $n0 nops at -O0, $n2 at -O2"
  ((n2 <= n0)) || fail "$name: more nops at -O2 ($n2) than at -O0 ($n0)"
  total0=$((total0 + n0))
  total2=$((total2 + n2))
done
echo "suite: $total0 nops at -O0, $total2 at -O2"
[[ -s suite.peep.txt ]] || fail "the -peepdbg trace of the suite is empty"
((total2 < total0)) || fail "the scheduler removed no nop over the suite"

# cases.u's tails: the input holds the three pairs, each shows as a reload
# turned into a move of the stored register, and the loads are gone from the
# object (objdump counts them against the -O0 object of the same code).
mapfile -t stored < <("$bin/testsupport/binasm/binasm2gas" cases.G cases.T |
  awk '/^\tsw\t\$[0-9]+, 4\(\$29\)$/ { split($2, f, ","); s = f[1]; next }
       s != "" && /^\tlw\t\$[0-9]+, 4\(\$29\)$/ { print substr(s, 2) } { s = "" }')
[[ ${#stored[@]} -eq 3 ]] || fail "cases.G: expected 3 sw/lw pairs through 4(\$29), found ${#stored[@]}"
for r in "${stored[@]}"; do
  grep -q "^>> (INST [0-9]*) changed mem=>move r $r\$" cases.peep.txt || fail "cases: no mem=>move of \$$r"
done
reloads() {
  mips-linux-gnu-objdump -d -M gpr-names=numeric -b ecoff-bigmips -m mips:3000 "$1" | grep -c 'lw.*,4(\$29)'
}
r0=$(reloads cases.O0.o)
r2=$(reloads cases.peep.o)
((r0 == 3 && r2 == 0)) || fail "cases: loads through 4(\$29): $r0 at -O0 (want 3), $r2 at -O2 (want 0)"
((failures == 0)) && echo "all passed"
((failures == 0))
