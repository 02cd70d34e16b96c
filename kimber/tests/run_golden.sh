#!/usr/bin/env bash
# Golden tests of kimber.  Each case in golden/ is <name>.args (the command
# line; IN stands for the input file) with the input as <name>.u (text ucode,
# assembled by ucasm) or <name>.hex (raw bytes), files the run needs in
# <name>.files/, and the expected standard output <name>.out, standard error
# <name>.err, exit status <name>.status and output file <name>.outfile
# (missing means empty output, empty error, status 0, no file check).
set -u
src=${MIPS_SRC_DIR:?}/kimber/tests/golden
kimber=${MIPS_BIN_DIR:?}/kimber/kimber
ucasm=${MIPS_BIN_DIR}/testsupport/ucode/ucasm
top=$PWD
pass=0
fail=0

same() {  # expected-file actual-file
  if [[ -f $1 ]]; then cmp -s "$1" "$2"; else [[ ! -s $2 ]]; fi
}

for argsfile in "$src"/*.args; do
  name=$(basename "$argsfile" .args)
  work=$top/$name
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  ok=1
  if [[ -f $src/$name.u ]]; then
    "$ucasm" "$src/$name.u" in.bin || ok=0
  elif [[ -f $src/$name.hex ]]; then
    printf "$(tr -cd '0-9a-fA-F' < "$src/$name.hex" | sed 's/../\\x&/g')" > in.bin
  fi
  [[ -d $src/$name.files ]] && cp "$src/$name.files"/* .
  read -r -a words < "$argsfile" || true
  args=()
  for a in "${words[@]+"${words[@]}"}"; do
    [[ $a == IN ]] && a=in.bin
    args+=("$a")
  done
  "$kimber" "${args[@]+"${args[@]}"}" > stdout 2> stderr
  status=$?
  want_status=0
  [[ -f $src/$name.status ]] && want_status=$(cat "$src/$name.status")
  same "$src/$name.out" stdout || { ok=0; echo "--- $name: standard output differs"; diff "$src/$name.out" stdout 2>&1 | head -20; }
  same "$src/$name.err" stderr || { ok=0; echo "--- $name: standard error differs"; diff "$src/$name.err" stderr 2>&1 | head -20; }
  [[ $status == "$want_status" ]] || { ok=0; echo "--- $name: status $status, expected $want_status"; }
  if [[ -f $src/$name.outfile ]]; then
    cmp -s "$src/$name.outfile" out.txt || { ok=0; echo "--- $name: out.txt differs"; diff "$src/$name.outfile" out.txt 2>&1 | head -20; }
  fi
  if ((ok)); then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $name"; fi
  cd "$top"
done
echo "$pass passed, $fail failed"
((fail == 0))
