#!/usr/bin/env bash
# Golden runs of palvin.  Each case in golden/ is <name>.args (the command
# line), with optional inputs and expectations beside it:
#   <name>.u      text ucode, assembled by ucasm into the file <name>.in
#                 names (f.F when there is no .in)
#   <name>.sym    a symbol-table description, written by mksymt into the
#                 file <name>.st names (f.T when there is no .st)
#   <name>.out, <name>.err, <name>.status
#                 standard output, standard error, exit status (missing:
#                 empty, empty, 0)
#   <name>.files  one check per line: "PATH EXPECTED" (PATH equals golden/
#                 EXPECTED), "PATH +" (PATH exists), "PATH -" (PATH does not
#                 exist), "PATH =HEX" (PATH holds exactly these bytes)
# Runs that get as far as the temporary file name one with -temp, so that
# nothing is written outside the test's directory (the temporary file made
# on the default template is tested in-process, pointed into the test's
# directory).
set -u
src=${MIPS_SRC_DIR:?}/codegen/tests/driver/golden
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
top=$PWD
pass=0
fail=0

same() {  # expected-file actual-file
  if [[ -f $1 ]]; then cmp -s "$1" "$2"; else [[ ! -s $2 ]]; fi
}

check_file() {  # path expectation
  case $2 in
    +) [[ -e $1 ]] || { echo "--- $name: $1 missing"; return 1; } ;;
    -) [[ ! -e $1 ]] || { echo "--- $name: $1 should not exist"; return 1; } ;;
    =*) local got
        got=$(od -An -v -tx1 "$1" 2>/dev/null | tr -d ' \n')
        [[ $got == "${2#=}" ]] || { echo "--- $name: $1 holds $got, expected ${2#=}"; return 1; } ;;
    *) cmp -s "$src/$2" "$1" || { echo "--- $name: $1 differs from $2"; diff "$src/$2" "$1" | head -20; return 1; } ;;
  esac
}

for argsfile in "$src"/*.args; do
  name=$(basename "$argsfile" .args)
  work=$top/$name
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  ok=1
  input=f.F
  [[ -f $src/$name.in ]] && input=$(cat "$src/$name.in")
  symtab=f.T
  [[ -f $src/$name.st ]] && symtab=$(cat "$src/$name.st")
  if [[ -f $src/$name.u ]]; then "$bin/testsupport/ucode/ucasm" "$src/$name.u" "$input" || ok=0; fi
  if [[ -f $src/$name.sym ]]; then "$bin/testsupport/symtab/mksymt" "$src/$name.sym" "$symtab" || ok=0; fi
  read -r -a args < "$argsfile" || true
  "$palvin" "${args[@]+"${args[@]}"}" > stdout 2> stderr
  status=$?
  want_status=0
  [[ -f $src/$name.status ]] && want_status=$(cat "$src/$name.status")
  same "$src/$name.out" stdout || { ok=0; echo "--- $name: standard output differs"; diff "$src/$name.out" stdout 2>&1 | head -20; }
  same "$src/$name.err" stderr || { ok=0; echo "--- $name: standard error differs"; diff "$src/$name.err" stderr 2>&1 | head -20; }
  [[ $status == "$want_status" ]] || { ok=0; echo "--- $name: status $status, expected $want_status"; }
  if [[ -f $src/$name.files ]]; then
    while read -r path expect; do
      [[ -z $path ]] && continue
      check_file "$path" "$expect" || ok=0
    done < "$src/$name.files"
  fi
  if ((ok)); then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $name"; fi
  cd "$top"
done
echo "$pass passed, $fail failed"
((fail == 0))
