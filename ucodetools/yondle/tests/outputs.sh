#!/usr/bin/env bash
# yondle's output against ucode written by hand.  Each case in outputs/ is
# <name>.u (the input, text ucode), <name>.args (options besides the input
# and -o), <name>.want (the expected output as text ucode) and optionally
# <name>.err (the expected standard error; missing: empty), and optionally
# <name>.sym (a symbol table given with -t; kimber opens the source files
# the output's comments name, so empty ones stand in for them).  The expected
# text goes through ucasm; the output must be as long and read back by
# `kimber -n` as the same text (records turned into no-ops keep their other
# bytes, which the text does not show).
set -u
src=${MIPS_SRC_DIR:?}/ucodetools/yondle/tests/outputs
bin=${MIPS_BIN_DIR:?}
export PATH=$bin/ucodetools/yondle:$PATH
top=$PWD
pass=0
fail=0
for u in "$src"/*.u; do
  name=$(basename "$u" .u)
  rm -rf "$top/$name" && mkdir -p "$top/$name" && cd "$top/$name" || exit 1
  ok=1
  "$bin/testsupport/ucode/ucasm" "$u" in.F && "$bin/testsupport/ucode/ucasm" "$src/$name.want" want.F || ok=0
  read -r -a args < "$src/$name.args" || true
  if [[ -f $src/$name.sym ]]; then
    "$bin/testsupport/symtab/mksymt" "$src/$name.sym" in.T || ok=0
    args+=(-t in.T)
    sed -n 's/^file [0-9]* "\(.*\)"$/\1/p' "$src/$name.sym" | while read -r f; do : > "$f"; done
  fi
  yondle in.F "${args[@]+"${args[@]}"}" -o out.F > stdout 2> stderr
  status=$?
  [[ $status == 0 ]] || { ok=0; echo "--- $name: status $status"; }
  [[ -s stdout ]] && { ok=0; echo "--- $name: standard output"; head -3 stdout; }
  want_err=/dev/null
  [[ -f $src/$name.err ]] && want_err=$src/$name.err
  cmp -s "$want_err" stderr || { ok=0; echo "--- $name: standard error differs"; diff "$want_err" stderr | head -10; }
  [[ $(stat -c %s want.F) == $(stat -c %s out.F 2>/dev/null) ]] || { ok=0; echo "--- $name: output size differs"; }
  "$bin/kimber/kimber" -n want.F > want.txt 2>/dev/null
  "$bin/kimber/kimber" -n out.F > out.txt 2>/dev/null
  cmp -s want.txt out.txt || { ok=0; echo "--- $name: output differs"; diff want.txt out.txt | head -20; }
  if ((ok)); then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $name"; fi
  cd "$top" || exit 1
done
echo "$pass passed, $fail failed"
((fail == 0))
