#!/usr/bin/env bash
# Basic blocks and must-reach definitions against dumps worked out by hand
# (-Xbblock with -Xmain), and constant propagation against listings
# (kimber -n) of the ucode written by hand: what reaches on every path is
# propagated, what a case jump, a pointer, a volatile access, a call, an
# indirect store, an indirect jump or an alternate entry may change is not.
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests/flow
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

for name in dump cprop; do
  "$bin/testsupport/ucode/ucasm" "$src/$name.u" "$name.F" || exit 1
done
s=0; "$bin/loopopt/loopopt" -Xbblock -Xmain dump.F dump.o.F > out.txt || s=$?
[[ $s == 0 ]] && ok || bad "dump: status $s"
grep -E $'^Block no|^\t[A-Z][a-z]+( Vector)? :|^Number of it' out.txt > dump.txt
if diff -u "$src/dump.expected" dump.txt; then ok; else bad "dump: blocks"; fi
"$bin/kimber/kimber" -n dump.o.F > dump.listing 2> /dev/null
if diff -u "$src/dump.listing" dump.listing; then ok; else bad "dump: rewritten ucode"; fi

s=0; "$bin/loopopt/loopopt" cprop.F cprop.o.F > out.txt || s=$?
[[ $s == 0 && ! -s out.txt ]] && ok || bad "cprop: status $s"
"$bin/kimber/kimber" -n cprop.o.F > cprop.listing 2> /dev/null
if diff -u "$src/cprop.listing" cprop.listing; then ok; else bad "cprop: rewritten ucode"; fi
# -Xnocopy leaves constant propagation on.
s=0; "$bin/loopopt/loopopt" -Xnocopy cprop.F nocopy.o.F > out.txt || s=$?
cmp -s cprop.o.F nocopy.o.F && ok || bad "cprop: -Xnocopy"
echo "$pass passed, $fail failed"
((fail == 0))
