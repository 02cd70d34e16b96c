#!/usr/bin/env bash
# Golden tests of quasp.  Each case in golden/ is <name>.args (the command
# line; A and B stand for the inputs <name>.a and <name>.b), the expected
# listing <name>.out, standard error <name>.err and exit status
# <name>.status, and <name>.listing naming the listing file when it is not
# the third argument ("-": no listing may be written).  Missing files mean
# empty error output and status 0.
# Inputs that cannot be opened end the run through the run-time's reset
# and rewrite: the system's message for the name and status 1.
set -u
src=${MIPS_SRC_DIR:?}/ucodetools/quasp/tests/golden
quasp=${MIPS_BIN_DIR:?}/ucodetools/quasp/quasp
top=$PWD
pass=0
fail=0

for argsfile in "$src"/*.args; do
  name=$(basename "$argsfile" .args)
  work=$top/$name
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || exit 1
  ok=1
  [[ -f $src/$name.a ]] && cp "$src/$name.a" a.u
  [[ -f $src/$name.b ]] && cp "$src/$name.b" b.u
  read -r -a words < "$argsfile" || true
  args=()
  for a in "${words[@]+"${words[@]}"}"; do
    case $a in A) a=a.u ;; B) a=b.u ;; esac
    args+=("$a")
  done
  listing=${args[2]:-}
  [[ -f $src/$name.listing ]] && listing=$(cat "$src/$name.listing")
  "$quasp" "${args[@]+"${args[@]}"}" > stdout 2> stderr
  status=$?
  want_status=0
  [[ -f $src/$name.status ]] && want_status=$(cat "$src/$name.status")
  [[ -s stdout ]] && { ok=0; echo "--- $name: unexpected standard output"; head -5 stdout; }
  if [[ -f $src/$name.err ]]; then
    cmp -s "$src/$name.err" stderr || { ok=0; echo "--- $name: standard error differs"; diff "$src/$name.err" stderr | head -20; }
  elif [[ -s stderr ]]; then
    ok=0; echo "--- $name: unexpected standard error"; head -5 stderr
  fi
  [[ $status == "$want_status" ]] || { ok=0; echo "--- $name: status $status, expected $want_status"; }
  if [[ $listing == - ]]; then
    extra=$(ls | grep -v -x -e a.u -e b.u -e stdout -e stderr)
    [[ -z $extra ]] || { ok=0; echo "--- $name: files written: $extra"; }
  else
    cmp -s "$src/$name.out" "$listing" || { ok=0; echo "--- $name: listing $listing differs"; diff "$src/$name.out" "$listing" 2>&1 | head -20; }
  fi
  if ((ok)); then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $name"; fi
  cd "$top" || exit 1
done
echo "$pass passed, $fail failed"
((fail == 0))
