#!/usr/bin/env bash
# Every program that opens a named input, given a folder in its place: a
# message on standard error and the status the program ends with for a
# file that cannot be opened (a folder reads as an empty file otherwise,
# and the run "succeeds" on nothing).  One line per program: its path under
# the build, the status expected, and its arguments with @ for the input.
set -u
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
mkdir -p adir
: > empty.txt
cases=(
  "ucodetools/quasp/quasp|1|@ empty.txt out.lst"
  "ucodetools/quasp/quasp|1|empty.txt @ out.lst"
  "objtools/dump/dump|1|-f @"
  "objtools/pellow/pellow|0|-f @"
  "objtools/kestin/kestin|1|@"
  "objtools/strip/strip|1|@"
  "objtools/size/size|1|@"
  "objtools/rumbel/rumbel|1|@"
  "ucodetools/bredon/bredon|1|-o out.o @ empty.txt"
  "ucodetools/yondle/yondle|1|@ -o out.B"
  "loopopt/loopopt|1|@ out.B"
  "codegen/palvin|1|-o out.G @"
  "asm/ostrel|1|@ -o out.o"
  "link/telmar|1|-o a.out @"
  "marlish/marlish|1|-c @"
  "kimber/kimber|1|@"
  "profiling/zalto/zalto|1|@ -o out.z"
  "profiling/vornic/vornic|1|@"
  "profiling/drovel/drovel|1|@"
  "profiling/hasket/hasket|1|@"
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog want args <<<"$c"
  for input in adir; do
    read -ra argv <<<"${args//@/$input}"
    "$bin/$prog" "${argv[@]}" > out 2> err < /dev/null
    st=$?
    if [[ $st == "$want" && -s err ]] && ! grep -q 'Sanitizer\|runtime error' err; then
      pass=$((pass + 1))
    else
      fail=$((fail + 1))
      echo "FAIL: $prog $args with a folder: status $st (want $want), message: $(head -c 300 err)"
    fi
  done
done
echo "$pass passed, $fail failed"
[[ $fail == 0 ]]
