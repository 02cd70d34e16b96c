#!/usr/bin/env bash
# Translation through palvin itself:
#   - the "Tree dump after Translate" sections of -e dumps of the fixtures
#     here against the dumps worked out by hand (<name>.dump, options in
#     <name>.args), with no internal error of translation;
#   - every ucode fixture of the code generator's tests translates without
#     an internal error of translation and without a sanitizer report from
#     the translation sources.
# The later phases run as well; only what translation decides is checked.
set -u
src=${MIPS_SRC_DIR:?}/codegen/tests/translate_fixtures
all=${MIPS_SRC_DIR:?}/codegen/tests
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
ucasm=$bin/testsupport/ucode/ucasm
mksymt=$bin/testsupport/symtab/mksymt
pass=0
fail=0

ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

for tool in "$palvin" "$ucasm" "$mksymt"; do
  [[ -x $tool ]] || { echo "missing $tool"; exit 1; }
done

printf 'file 1 f.c\nendfile\n' > f.sym
"$mksymt" f.sym f.T || { echo "mksymt failed"; exit 1; }

# The Translate sections of a dump file (other phases' dumps surround them).
translate_dumps() { awk '/^Tree dump after /{ p = ($0 == "Tree dump after Translate") } p' "$1"; }

# An internal error reported by translation, or a sanitizer report that
# names a translation source.
translation_failed() {
  grep -q ": translate, line" "$1" && return 0
  grep -qE "AddressSanitizer|runtime error" "$1" &&
    grep -qE "(translate[a-z_]*|cse[a-z_]*)\.cpp:[0-9]+" "$1" && return 0
  return 1
}

# ---- dumps ----
for dump in "$src"/*.dump; do
  name=$(basename "$dump" .dump)
  args=()
  [[ -f $src/$name.args ]] && read -r -a args < "$src/$name.args"
  "$ucasm" "$src/$name.u" "$name.F" && cp f.T "$name.T" || { bad "$name: ucasm"; continue; }
  "$palvin" "${args[@]+"${args[@]}"}" -temp "$name.tmp" -e "$name.txt" "$name.F" 2> "$name.err"
  status=$?
  translate_dumps "$name.txt" > "$name.got"
  if cmp -s "$dump" "$name.got" && ! translation_failed "$name.err"; then
    ok
  else
    bad "$name: dump (status $status)"
    diff "$dump" "$name.got" | head -20
    head -5 "$name.err"
  fi
done

# ---- every fixture translates ----
while IFS= read -r u; do
  name=sweep_$(echo "${u#"$all"/}" | tr '/.' '__')
  if ! "$ucasm" "$u" "$name.F" 2> /dev/null; then
    continue  # not a ucode listing meant for palvin
  fi
  cp f.T "$name.T"
  "$palvin" -temp "$name.tmp" -o "$name.G" "$name.F" > /dev/null 2> "$name.err"
  if translation_failed "$name.err"; then
    bad "${u#"$all"/}: translation"
    head -5 "$name.err"
  else
    ok
  fi
done < <(find "$all" -name '*.u' | sort)

echo "$pass passed, $fail failed"
((fail == 0))
