#!/usr/bin/env bash
# loopopt's command line: file names by count, the options that take the
# next argument, the progress texts, listings, errors in one procedure, and
# generated procedures at the size where the statement array grows.
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests/cmdline
bin=${MIPS_BIN_DIR:?}
loopopt=$bin/loopopt/loopopt
pass=0
fail=0

ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }
# expect WHAT STATUS WANTED_STATUS STDOUT_FILE WANTED_TEXT
expect() {
  if [[ $2 != "$3" ]]; then bad "$1: status $2, wanted $3"; return; fi
  if [[ $(cat "$4"; echo x) != "$5"x ]]; then
    bad "$1: standard output"
    diff <(printf '%s' "$5") "$4" | head -10
    return
  fi
  ok
}
same() { if cmp -s "$2" "$3"; then ok; else bad "$1: $3 differs from $2"; fi; }

"$bin/testsupport/ucode/ucasm" "$src/small.u" small.F || exit 1
"$bin/testsupport/ucode/ucasm" "$src/empty_stack.u" stack.F || exit 1

# Two names.
rm -f o2.F; s=0; "$loopopt" small.F o2.F > out.txt || s=$?
expect "two names" $s 0 out.txt ""; same "two names" small.F o2.F
# Three names: the third file is created.
rm -f o3.F dep3; s=0; "$loopopt" small.F o3.F dep3 > out.txt || s=$?
expect "three names" $s 0 out.txt ""; same "three names" small.F o3.F
[[ -f dep3 ]] && ok || bad "three names: no dependence file"
# Four names: the message, the output, no third file.
rm -f o4.F dep4; s=0; "$loopopt" small.F o4.F dep4 extra > out.txt || s=$?
expect "four names" $s 0 out.txt $'More than one file not supported.\n'; same "four names" small.F o4.F
[[ ! -e dep4 ]] && ok || bad "four names: dependence file written"
# Six names: status 255.
s=0; "$loopopt" small.F a b c d e > out.txt || s=$?
expect "six names" $s 255 out.txt $'Too many files to look at.\n'
# Words after -Xturnoff, -o and -G are never file names.
for opts in "-Xturnoff inter" "-Xturnoff foo" "-o x" "-G 8" "-Olimit 500" "-feedback fb" "-Xunrollthreshold 40"; do
  rm -f ot.F; s=0
  # shellcheck disable=SC2086
  "$loopopt" $opts small.F ot.F > out.txt || s=$?
  expect "$opts" $s 0 out.txt ""; same "$opts" small.F ot.F
done
[[ ! -e x && ! -e inter && ! -e foo ]] && ok || bad "an option's word taken for a file"
# An option that takes the next argument, given last, is ignored.
rm -f ol.F; s=0; "$loopopt" small.F ol.F -Xturnoff > out.txt || s=$?
expect "option last" $s 0 out.txt ""; same "option last" small.F ol.F
# Progress texts: four per procedure, only the first under -Xabort.
# With the passes of the data flow after the loop information: two for the
# first procedure (its second block learns on the first pass what reaches
# it), one for a procedure of one block.
passes() {
  printf 'Finished with getting all of the stmts.\nFinished with getting loop info.\nNumber of iterations in bb_propagate is %d\nFinished with building the graph.\nDumping out the dependence graph into the file.\n ' "$1"
}
s=0; "$loopopt" -Xmain small.F om.F > out.txt || s=$?
# (the closing STP is a procedure of its own)
expect "-Xmain" $s 0 out.txt "$(passes 2)$(passes 1)$(passes 1)"
s=0; "$loopopt" -Xabort -Xmain small.F om.F > out.txt || s=$?
expect "-Xabort -Xmain" $s 0 out.txt $'Finished with getting all of the stmts.\nFinished with getting all of the stmts.\nFinished with getting all of the stmts.\n'
# The listing after reading.
s=0; "$loopopt" -Xprint small.F op.F > out.txt || s=$?
expect "-Xprint" $s 0 out.txt "$(cat "$src/small.print")"$'\n'
# The listing after the transformations (which leave these procedures alone):
# the statements are numbered from 1 in list order by then.
s=0; "$loopopt" -Xdump small.F op.F > out.txt || s=$?
expect "-Xdump" $s 0 out.txt "$(sed 's/^Initial program$/Dumping out statements after code generation./' "$src/small.print" |
  awk '/^[0-9]+ : / { n = $1 + 1; sub(/^[0-9]+/, n) } { print }')"$'\n'
# A procedure that empties its stack too early is written as read; the
# procedures around it are treated as usual.
rm -f os.F; s=0; "$loopopt" stack.F os.F > out.txt || s=$?
expect "empty stack" $s 0 out.txt $'Stack is prematurely empty.\n\n'; same "empty stack" stack.F os.F
s=0; "$loopopt" -Xmain stack.F os.F > out.txt || s=$?
expect "empty stack -Xmain" $s 0 out.txt "$(passes 1)"$'Stack is prematurely empty.\n\n'"$(passes 1)$(passes 1)"
# ... unless it is the first: nothing to recover to.
"$bin/testsupport/ucode/ucasm" <(sed -n '/ENT  J 1 6/,/END  6/p' "$src/empty_stack.u") first.F || exit 1
s=0; "$loopopt" first.F of.F > out.txt || s=$?
expect "empty stack first" $s 1 out.txt $'Stack is prematurely empty.\n\n'
# No input name: the message, then the reader's.
s=0; "$loopopt" > out.txt 2> err.txt || s=$?
expect "no name" $s 1 out.txt $'No input file specified.\n'
grep -qx 'uget: input file not initialized' err.txt && ok || bad "no name: reader message"
# A dependence file that cannot be created.
s=0; "$loopopt" small.F od.F nodir/dep > out.txt || s=$?
expect "dependence file" $s 1 out.txt $'ERROR : Unable to open file for dumping dependence info.\n'
# A name longer than 1023 characters.
long=$(printf 'n%.0s' $(seq 1024))
s=0; "$loopopt" "$long" > out.txt || s=$?
expect "long name" $s 1 out.txt $'File name too long.\n'
# 1001 statements fit the first array, 1002 grow it; both come back whole
# (through the data flow, whose statement numbers then run past the array).
for n in 1000 1001; do
  { echo " ENT  J 1 9 0 1 1"; for ((k = 1; k < n; k++)); do echo " LDC  J 4 $k"; echo " STR  J M 9 -4 4"; done
    echo " END  9"; } > big$n.u
  "$bin/testsupport/ucode/ucasm" big$n.u big$n.F || exit 1
  s=0; "$loopopt" big$n.F big$n.o.F > out.txt || s=$?
  expect "$((n + 1)) statements" $s 0 out.txt ""; same "$((n + 1)) statements" big$n.F big$n.o.F
done
# An empty input, and inputs cut after a whole record inside a procedure:
# a message and status 1, in time, with nothing on standard error.
: > empty.F
head -c 12 small.F > cut12.F
head -c 48 small.F > cut48.F
for f in empty cut12 cut48; do
  s=0; timeout 20 "$loopopt" $f.F oe.F > out.txt 2> err.txt || s=$?
  if [[ $f == empty ]]; then want=$'ERROR : The ucode input holds no procedure.\n'
  else want=$'ERROR : The ucode input ends inside a procedure.\n'; fi
  expect "$f input" $s 1 out.txt "$want"
  [[ ! -s err.txt ]] && ok || { bad "$f input: standard error"; head -5 err.txt; }
done
# The input's last procedure may end the file without a STP.
head -c "$(($(stat -c %s small.F) - 8))" small.F > nostp.F
s=0; timeout 20 "$loopopt" nostp.F ons.F > out.txt 2> err.txt || s=$?
expect "no STP" $s 0 out.txt ""; same "no STP" nostp.F ons.F
# A new label above the largest label read: with none left the procedure
# is written as read and the run fails; the last number is still given.
for l in 2147483647 2147483646; do
  sed "s/LABEL/$l/" "$src/labels.u" > l$l.u
  "$bin/testsupport/ucode/ucasm" l$l.u l$l.F || exit 1
  s=0; timeout 20 "$loopopt" l$l.F ol$l.F > out.txt 2> err.txt || s=$?
  [[ ! -s err.txt ]] && ok || { bad "label $l: standard error"; head -5 err.txt; }
done
s=0; timeout 20 "$loopopt" l2147483647.F ol2147483647.F > out.txt || s=$?
expect "label 2147483647" $s 1 out.txt $'ERROR : No label number is left for a new label.\n'
same "label 2147483647" l2147483647.F ol2147483647.F
s=0; timeout 20 "$loopopt" l2147483646.F ol2147483646.F > out.txt || s=$?
expect "label 2147483646" $s 0 out.txt ""
if "$bin/kimber/kimber" ol2147483646.F 2> /dev/null > ol.txt &&
   grep -qx 'L2147483647 LAB  0 0' ol.txt && grep -qx ' FJP  L2147483647 0' ol.txt; then ok
else bad "label 2147483646: the new label"; fi
echo "$pass passed, $fail failed"
((fail == 0))
