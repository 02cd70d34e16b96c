#!/usr/bin/env bash
# Loop normalisation against ucode written by hand: DO I = 1, N (the
# guarded final value), DO I = 1, 10, 2 (normalised, the temporary at the
# new end of the local area), DO I = 5, 1 (the header jumps past the loop);
# an index whose address the body takes (the procedure as read); and one
# whose address is taken before the loop (the loop left alone).
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests/norm
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

for name in cases address address_before; do
  "$bin/testsupport/ucode/ucasm" "$src/$name.u" "$name.F" || exit 1
done
s=0; "$bin/loopopt/loopopt" cases.F cases.o.F > out.txt || s=$?
[[ $s == 0 && ! -s out.txt ]] && ok || bad "cases: status $s"
"$bin/kimber/kimber" -n cases.o.F > cases.txt 2> /dev/null
if diff -u "$src/cases.expected" cases.txt; then ok; else bad "cases: rewritten ucode"; fi

s=0; "$bin/loopopt/loopopt" address.F address.o.F > out.txt || s=$?
[[ $s == 0 ]] && ok || bad "address: status $s"
if [[ $(cat out.txt; echo x) == $'Normalize called with illegal loop. \n\nx' ]]; then ok; else bad "address: message"; cat out.txt; fi
cmp -s address.F address.o.F && ok || bad "address: not written as read"
s=0; "$bin/loopopt/loopopt" address_before.F address_before.o.F > out.txt || s=$?
[[ $s == 0 && ! -s out.txt ]] && ok || bad "address before: status $s"
# Only the label that no jump names is gone.
if diff <("$bin/kimber/kimber" -n address_before.F 2> /dev/null | grep -v '^L2 LAB') \
        <("$bin/kimber/kimber" -n address_before.o.F 2> /dev/null) > /dev/null; then ok
else bad "address before: loop rewritten"; fi
echo "$pass passed, $fail failed"
((fail == 0))
