#!/usr/bin/env bash
# Copy and induction-variable propagation against rewrites worked out by
# hand on programs/copyprop.u.  What loopopt writes with and without
# -Xnocopy may differ only by copy/copyprop.diff (the `diff` lines of the two
# listings, without their line numbers):
#   copy1   T = A + 1; B(I) = T: the use of T becomes A + 1 (P 40 4 is A);
#   biv     K = K + 2; B(K): K0 = K stored into a new local (M 42 -12) just
#           before the loop's LBGN, the subscript (I x 2) + K0 - (1 x 2) + 2,
#           I being the loop's index temporary (M 42 -8);
#   three   K + 1, K + 2, K + 3: C = 6, P = 1 between the first and second
#           update, P = 6 after the third;
#   nested  U = A + 1 in the outer body, used in the inner loop: rewritten;
#           T = A x C (a product, another level): kept;
#   usebefore (the use before the assignment) and notbiv (K = 5 - K) keep
#   their loads, so they do not appear in the diff.
# Under -Xnocopy nothing is rewritten by that step: the uses of T, U and K
# stay loads and no entry temporary is stored.
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

"$bin/testsupport/ucode/ucasm" "$src/programs/copyprop.u" copyprop.F || exit 1
s=0; "$bin/loopopt/loopopt" copyprop.F copy.o.F > out.txt || s=$?
[[ $s == 0 && ! -s out.txt ]] && ok || bad "status $s"
s=0; "$bin/loopopt/loopopt" -Xnocopy copyprop.F nocopy.o.F > out.txt || s=$?
[[ $s == 0 && ! -s out.txt ]] && ok || bad "-Xnocopy: status $s"
"$bin/kimber/kimber" -n copy.o.F > copy.txt 2> /dev/null
"$bin/kimber/kimber" -n nocopy.o.F > nocopy.txt 2> /dev/null
diff nocopy.txt copy.txt | grep -v '^[0-9]' > rewrites.diff
if diff -u "$src/copy/copyprop.diff" rewrites.diff; then ok; else bad "rewrites"; fi

# -Xnocopy: each use still reads its variable, right before its store.
after() {  # listing line-before line
  grep -A1 -x -- "$2" "$1" | grep -q -x -- "$3"
}
after nocopy.txt " LOD  J M 40 -8 4" " ISTR J 0 32 4 0" && ok || bad "-Xnocopy: copy1's T rewritten"
after nocopy.txt " LOD  J M 45 -12 4" " ADD  J" && ok || bad "-Xnocopy: nested's U rewritten"
after nocopy.txt " LOD  J P 42 4 4" " IXA  A 4" && ok || bad "-Xnocopy: biv's K rewritten"
grep -q "STR  J M 4[23] -12 4" nocopy.txt && bad "-Xnocopy: entry temporary stored" || ok
echo "$pass passed, $fail failed"
((fail == 0))
