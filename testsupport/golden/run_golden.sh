#!/usr/bin/env bash
# The one golden-case runner.  Usage:
#   run_golden.sh [--prepare SCRIPT] GOLDEN_DIR [BIN_DIR...]
# Each case in GOLDEN_DIR is <name>.args: the command line, its first word
# the program, found through BIN_DIR... put ahead of PATH (so messages show
# the program's plain name).  Beside it, all optional:
#   <name>.setup    bash lines run in the case's empty work directory first
#                   (make files, export settings); $src is GOLDEN_DIR
#   <name>.out, <name>.err, <name>.status
#                   standard output, standard error, exit status (missing:
#                   empty, empty, 0)
#   <name>.files    one check per line: "PATH EXPECTED" (PATH equals
#                   GOLDEN_DIR/EXPECTED), "PATH +" (exists), "PATH -" (does
#                   not exist), "PATH =HEX" (holds exactly these bytes),
#                   "PATH @MODE" (permission bits, octal), "DIR #N" (holds
#                   exactly N entries)
# --prepare SCRIPT is sourced in the work directory before each case with
# $name and $src set, for suites whose inputs are built from sources.
# Ends with "N passed, N failed" and fails when a case failed.
set -u
prepare=
if [[ ${1:-} == --prepare ]]; then prepare=$2; shift 2; fi
src=${1:?golden directory}
shift
for d in "$@"; do PATH=$d:$PATH; done
export PATH
top=$PWD
pass=0
fail=0

# Whole-file reads without a process per comparison (cases are many).
slurp() {  # variable file
  local -n v=$1
  v=
  [[ -f $2 ]] && IFS= read -r -d '' v < "$2"
  return 0
}

same() {  # expected-file actual-file
  local want got
  slurp want "$1"
  slurp got "$2"
  [[ $want == "$got" ]]
}

check_file() {  # path expectation
  case $2 in
    +) [[ -e $1 ]] || { echo "--- $name: $1 missing"; return 1; } ;;
    -) [[ ! -e $1 ]] || { echo "--- $name: $1 should not exist"; return 1; } ;;
    =*) local got
        got=$(od -An -v -tx1 "$1" 2>/dev/null | tr -d ' \n')
        [[ $got == "${2#=}" ]] || { echo "--- $name: $1 holds $got, expected ${2#=}"; return 1; } ;;
    @*) local mode
        mode=$(stat -c %a "$1" 2>/dev/null)
        [[ $mode == "${2#@}" ]] || { echo "--- $name: $1 has mode $mode, expected ${2#@}"; return 1; } ;;
    \#*) local n
        n=$(find "$1" -mindepth 1 -maxdepth 1 | wc -l)
        [[ $n == "${2#\#}" ]] || { echo "--- $name: $1 holds $n entries, expected ${2#\#}"; ls -a "$1"; return 1; } ;;
    *) cmp -s "$src/$2" "$1" || { echo "--- $name: $1 differs from $2"; diff "$src/$2" "$1" | head -20; return 1; } ;;
  esac
}

for argsfile in "$src"/*.args; do
  name=${argsfile##*/}
  name=${name%.args}
  work=$top/$name
  [[ -e $work ]] && rm -rf "$work"
  mkdir -p "$work/run"
  cd "$work/run"
  ok=1
  read -r -a args < "$argsfile" || true
  (
    [[ -n $prepare ]] && { source "$prepare" || exit 97; }
    [[ -f $src/$name.setup ]] && { source "$src/$name.setup" || exit 98; }
    exec "${args[@]}" > ../stdout 2> ../stderr
  )
  status=$?
  want_status=0
  [[ -f $src/$name.status ]] && read -r want_status < "$src/$name.status"
  same "$src/$name.out" ../stdout || { ok=0; echo "--- $name: standard output differs"; diff "$src/$name.out" ../stdout 2>&1 | head -20; }
  same "$src/$name.err" ../stderr || { ok=0; echo "--- $name: standard error differs"; diff "$src/$name.err" ../stderr 2>&1 | head -20; }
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
