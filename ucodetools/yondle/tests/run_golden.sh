#!/usr/bin/env bash
# Golden command-line cases of yondle.  Each case in golden/ is <name>.args
# (the command line; IN stands for in.F, assembled by ucasm from <name>.u or
# from the suite's strings.u when there is none, and SYM for in.T written by
# mksymt from the suite's strings.sym), files the run needs in
# <name>.files/, the expected standard error <name>.err and exit status
# <name>.status (missing: empty, 0), and <name>.left, the files the run
# leaves in its directory besides the inputs and what the case brought
# (missing: none).  Standard output must stay empty.  yondle runs from PATH,
# so messages name it "yondle".
set -u
src=${MIPS_SRC_DIR:?}/ucodetools/yondle/tests/golden
progs=${MIPS_SRC_DIR}/codegen/tests/programs
bin=${MIPS_BIN_DIR:?}
export PATH=$bin/ucodetools/yondle:$PATH
top=$PWD
pass=0
fail=0
# The default input and table, built once.
"$bin/testsupport/ucode/ucasm" "$progs/strings.u" "$top/strings.F" &&
  "$bin/testsupport/symtab/mksymt" "$progs/strings.sym" "$top/strings.T" || { echo "FAIL fixtures"; exit 1; }

for argsfile in "$src"/*.args; do
  name=$(basename "$argsfile" .args)
  work=$top/$name
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || exit 1
  ok=1
  cp "$top/strings.T" in.T
  if [[ -f $src/$name.u ]]; then
    "$bin/testsupport/ucode/ucasm" "$src/$name.u" in.F || ok=0
  else
    cp "$top/strings.F" in.F
  fi
  [[ -d $src/$name.files ]] && cp "$src/$name.files"/* .
  before=$(ls)
  read -r -a words < "$argsfile" || true
  args=()
  for a in "${words[@]+"${words[@]}"}"; do
    case $a in IN) a=in.F ;; SYM) a=in.T ;; esac
    args+=("$a")
  done
  yondle "${args[@]+"${args[@]}"}" > stdout 2> stderr
  status=$?
  want_status=0
  [[ -f $src/$name.status ]] && want_status=$(cat "$src/$name.status")
  [[ -s stdout ]] && { ok=0; echo "--- $name: standard output"; head -3 stdout; }
  if [[ -f $src/$name.err ]]; then
    cmp -s "$src/$name.err" stderr || { ok=0; echo "--- $name: standard error differs"; diff "$src/$name.err" stderr | head -20; }
  elif [[ -s stderr ]]; then
    ok=0; echo "--- $name: unexpected standard error"; head -5 stderr
  fi
  [[ $status == "$want_status" ]] || { ok=0; echo "--- $name: status $status, expected $want_status"; }
  left=$(comm -13 <(echo "$before") <(ls | grep -v -x -e stdout -e stderr))
  want_left=""
  [[ -f $src/$name.left ]] && want_left=$(cat "$src/$name.left")
  [[ $left == "$want_left" ]] || { ok=0; echo "--- $name: files left: '$left', expected '$want_left'"; }
  if ((ok)); then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $name"; fi
  cd "$top" || exit 1
done
echo "$pass passed, $fail failed"
((fail == 0))
