#!/usr/bin/env bash
# Set lowering, label optimisation and cross jumping through palvin itself:
#   - the label-optimisation sections of -e dumps of inversion, threading,
#     deadblock and crossjump (<name>.args: more options) against the dumps
#     worked out by hand (<name>.dump); one of them also through -d;
#   - the Translate section of setdump.u for each byte order (set
#     constants and membership of a constant in a large set);
#   - sets.u, compiled for each byte order (its set constants are written
#     {big|little}), run under qemu-mips and qemu-mipsel against a C
#     reference run on the host;
#   - flow_run.u, with and without -L, run the same way; with -L the
#     rotated loop's first test must be gone (cross jumping merged it).
set -u
src=${MIPS_SRC_DIR:?}/codegen/tests/flow_fixtures
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
ucasm=$bin/testsupport/ucode/ucasm
mksymt=$bin/testsupport/symtab/mksymt
run=$MIPS_SRC_DIR/testsupport/binasm/binasm_run.sh
pass=0
fail=0

ok() { pass=$((pass + 1)); echo "ok   $*"; }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

for tool in "$palvin" "$ucasm" "$mksymt" "$bin/testsupport/binasm/binasm2gas"; do
  [[ -x $tool ]] || { echo "missing $tool"; exit 1; }
done

# The sections label optimisation writes (its trees and edge lines).
label_dumps() {
  awk '/^Tree dump after /{ p = ($0 != "Tree dump after Build" && $0 != "Tree dump after Translate") } p' "$1"
}

# ---- dumps ----
"$mksymt" "$src/flow.sym" flow.T || { echo "mksymt failed"; exit 1; }
for name in inversion threading deadblock crossjump; do
  args=()
  [[ -f $src/$name.args ]] && read -r -a args < "$src/$name.args"
  "$ucasm" "$src/$name.u" "$name.F" || { bad "$name: ucasm"; continue; }
  "$palvin" "${args[@]+"${args[@]}"}" -t flow.T -temp "$name.tmp" -e "$name.txt" -o "$name.G" \
    "$name.F" 2> "$name.err"
  status=$?
  label_dumps "$name.txt" > "$name.got"
  if [[ $status == 0 && ! -s $name.err ]] && cmp -s "$src/$name.dump" "$name.got"; then
    ok "$name dump"
  else
    bad "$name dump (status $status)"
    diff "$src/$name.dump" "$name.got" | head -20
    head -5 "$name.err"
  fi
done
# -d: the same dumps on the error stream (among code selection's trace
# lines).
"$palvin" -d -t flow.T -temp d.tmp -o d.G inversion.F 2> d.err > /dev/null
label_dumps d.err | grep -v '^current_line = ' > d.got
if cmp -s "$src/inversion.dump" d.got; then ok "inversion dump with -d"; else bad "inversion dump with -d"; fi

# Set lowering: the Translate section of setdump.u for each byte order.
"$mksymt" "$src/setdump.sym" setdump.T || { echo "mksymt failed"; exit 1; }
sed -E 's/\{([0-9A-F]+)\|[0-9A-F]+\}/\1/' "$src/setdump.u" > setdump.EB.u
sed -E 's/\{[0-9A-F]+\|([0-9A-F]+)\}/\1/' "$src/setdump.u" > setdump.EL.u
for endian in EB EL; do
  "$ucasm" setdump.$endian.u setdump.$endian.F || { bad "setdump: ucasm"; continue; }
  "$palvin" -$endian -t setdump.T -temp sd.tmp -e setdump.$endian.txt -o sd.G \
    setdump.$endian.F 2> setdump.$endian.err
  status=$?
  awk '/^Tree dump after /{ p = ($0 == "Tree dump after Translate") } p' setdump.$endian.txt \
    > setdump.$endian.got
  if [[ $status == 0 && ! -s setdump.$endian.err ]] &&
     cmp -s "$src/setdump.$endian.dump" setdump.$endian.got; then
    ok "setdump -$endian translate dump"
  else
    bad "setdump -$endian translate dump (status $status)"
    diff "$src/setdump.$endian.dump" setdump.$endian.got | head -20
  fi
done

# ---- code that runs ----
# tag fixture driver.c reference.c [palvin options...]: both byte orders.
run_case() {
  local tag=$1 fixture=$2 driver=$3 ref=$4
  shift 4
  cc -std=c99 -O0 -o "$tag.host" "$driver" "$ref" || { bad "$tag: host build"; return 1; }
  "./$tag.host" > "$tag.expected" || { bad "$tag: host run"; return 1; }
  local endian
  for endian in EB EL; do
    local input=$fixture.F
    [[ -f $fixture.$endian.F ]] && input=$fixture.$endian.F
    "$palvin" "-$endian" "$@" -t "$fixture.T" -temp "$tag.tmp" -e "$tag.$endian.txt" \
      -o "$tag.$endian.G" "$input" 2> "$tag.$endian.err"
    if [[ $? != 0 || -s $tag.$endian.err ]]; then
      head -5 "$tag.$endian.err"
      bad "$tag: palvin -$endian"
      continue
    fi
    if "$run" "-$endian" -k "$tag.$endian" "$tag.$endian.G" "$fixture.T" "$driver" \
         "$tag.expected" > "$tag.$endian.log" 2>&1; then
      ok "$tag -$endian under qemu"
    else
      tail -20 "$tag.$endian.log"
      bad "$tag -$endian under qemu"
    fi
  done
}

# sets.u: the constants of each byte order.
sed -E 's/\{([0-9A-F]+)\|[0-9A-F]+\}/\1/' "$src/sets.u" > sets_be.u
sed -E 's/\{[0-9A-F]+\|([0-9A-F]+)\}/\1/' "$src/sets.u" > sets_le.u
if "$ucasm" sets_be.u sets.EB.F && "$ucasm" sets_le.u sets.EL.F && "$mksymt" "$src/sets.sym" sets.T
then
  run_case sets sets "$src/sets_driver.c" "$src/sets_ref.c"
else
  bad "sets: fixture"
fi

if "$ucasm" "$src/flow_run.u" flow_run.F && "$mksymt" "$src/flow_run.sym" flow_run.T; then
  run_case flow_run flow_run "$src/flow_driver.c" "$src/flow_ref.c"
  run_case flow_run_L flow_run "$src/flow_driver.c" "$src/flow_ref.c" -L
  # The last procedure's final dump: the rotated loop's first test is gone.
  last=$(awk '/^Tree dump after 2nd label phase:/{ s = "" } { s = s $0 "\n" } END { printf "%s", s }' \
    flow_run_L.EB.txt)
  if grep -q " geq dtype=J" <<< "$last" && ! grep -q " les dtype=J" <<< "$last"; then
    ok "cross jumping merged the rotated loop's tests"
  else
    bad "cross jumping merged the rotated loop's tests"
  fi
else
  bad "flow_run: fixture"
fi

echo "$pass passed, $fail failed"
[[ $fail == 0 ]]
