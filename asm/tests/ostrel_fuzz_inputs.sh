#!/bin/bash
# The fuzzing regression inputs of asm/tests/fuzz, run as the ostrel harness
# runs them (the first byte's high two bits pick the options, the rest is
# the binasm file) under the harness's limits: no file over 64 MB (a longer
# write fails as under a user's file-size limit), 512 MB of memory, and a
# time far below what walking the repeat counts took.  Each ends with
# ostrel's own status (0, or 1 with its message) and no sanitizer report;
# the inputs that must be refused say so with their message.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
src=${MIPS_SRC_DIR:?}
ostrel=$bin/asm/ostrel
failures=0
find . -mindepth 1 -delete

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The message an input must end with, when it is refused.
declare -A WANT=(
  [reloc_past_2g]="ostrel: Error: , line 0: object file exceeds 2G bytes"
  [segments_past_2g]="ostrel: Error: , line 0: segments together exceed 2G bytes"
  [float_repeat_2g]="Obsolete or corrupt binasm file"
  [dword_repeat_2g]="Obsolete or corrupt binasm file"
)
options=("-O0" "-O1" "-O2 -EL" "-O2 -g")
# Inputs found with the symbol table of a suite program, which they need to
# reach the code they exercise.
declare -A TFILE=(
  # A div.d writing the odd register $f19, renamed by the scheduler.
  [symregs_count_abort]=codegen/tests/programs/floats.sym
)

# The harness gives each input a symbol-table file of the suites; one with a
# file and a procedure serves inputs that name none of their own.
printf 'file 1 "x.c"\nproc 10 f\nendproc\nstatic 11 d\nendfile\n' > x.sym
"$bin/testsupport/symtab/mksymt" x.sym x.T || fail mksymt

trap '' XFSZ
ulimit -f 65536
n=0
for f in "$src"/asm/tests/fuzz/*; do
  name=$(basename "$f")
  n=$((n + 1))
  tail -c +2 "$f" > "$name.G" || fail "$name: unreadable"
  first=$(od -An -tu1 -N1 "$f" | tr -d ' ')
  # shellcheck disable=SC2206
  opts=(${options[first >> 6]})
  start=$SECONDS
  tfile=x.T
  if [[ -n ${TFILE[$name]+set} ]]; then
    tfile=$name.T
    "$bin/testsupport/symtab/mksymt" "$src/${TFILE[$name]}" "$tfile" || fail "$name: mksymt"
  fi
  /usr/bin/time -f %M -o "$name.rss" timeout 60 "$ostrel" "${opts[@]}" -t "$tfile" -o "$name.o" "$name.G" >/dev/null 2>"$name.err"
  st=$?
  rm -f "$name.o" "$name.G"
  [[ $st == 0 || $st == 1 ]] || fail "$name: status $st ($(head -c 300 "$name.err"))"
  grep -q -e "runtime error" -e "Sanitizer" "$name.err" && fail "$name: $(head -c 300 "$name.err")"
  rss=$(tail -n1 "$name.rss")
  [[ $rss =~ ^[0-9]+$ ]] && ((rss < 512 * 1024)) || fail "$name: $rss KB resident"
  ((SECONDS - start < 30)) || fail "$name: $((SECONDS - start)) s"
  if [[ -n ${WANT[$name]+set} ]]; then
    [[ $st == 1 ]] && grep -qF "${WANT[$name]}" "$name.err" || fail "$name: status $st, '$(cat "$name.err")'"
  fi
done
((n >= 11)) || fail "only $n inputs in $src/asm/tests/fuzz"

((failures == 0)) && echo "all passed"
((failures == 0))
