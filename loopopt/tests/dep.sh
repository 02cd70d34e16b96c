#!/usr/bin/env bash
# Dependence tests on small nests (dep/dep.u, one nest per procedure) against
# graphs worked out by hand (dep/graphs.expected: one comment line per nest,
# then its edges; '#|' continues a comment; statements named S1, S2 ... in order), and the traces of
# the separable and Banerjee tests for the pairs they decide.
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests/dep
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

"$bin/testsupport/ucode/ucasm" "$src/dep.u" dep.F || exit 1
s=0; "$bin/loopopt/loopopt" -Xddmain dep.F dd.o.F > dd.txt || s=$?
[[ $s == 0 ]] && ok || bad "-Xddmain: status $s"
awk -F'\t' '
  function flush(   i, k, line, names) {
    if (!open) return
    for (i = 1; i <= count; i++) { split(edge[i], w, " "); stmts[w[1]] = 1; stmts[w[2]] = 1 }
    k = 0
    for (line in stmts) nums[++k] = line + 0
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (nums[j] < nums[i]) { t = nums[i]; nums[i] = nums[j]; nums[j] = t }
    for (i = 1; i <= k; i++) names[nums[i]] = "S" i
    for (i = 1; i <= count; i++) { split(edge[i], w, " "); out[i] = names[w[1]] " " names[w[2]] " " w[3] " " w[4] " " w[5] }
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (out[j] < out[i]) { t = out[i]; out[i] = out[j]; out[j] = t }
    print "nest"
    for (i = 1; i <= count; i++) print out[i]
    delete stmts; delete nums; delete out; delete edge; count = 0
  }
  /^Loop Information for loop / { flush(); open = 1; next }
  /^[0-9]+   [0-9]+\t[0-9]+\t/ { split($1, a, "   "); edge[++count] = a[2] " " $2 " " $3 " " $4 " " $5 }
  END { flush() }' dd.txt > graphs.txt
sed '/^#|/d; s/^#.*/nest/' "$src/graphs.expected" > expected.txt
if diff -u expected.txt graphs.txt; then ok; else bad "graphs"; fi

# Building the graphs changes no code.
s=0; "$bin/loopopt/loopopt" dep.F plain.o.F > plain.txt || s=$?
[[ $s == 0 && ! -s plain.txt ]] && ok || bad "plain run: status $s"
cmp -s dd.o.F plain.o.F && ok || bad "the dumps changed the output"

# The traces name the step that decided each pair: nest n's trace is the
# text between its graph's predecessor and its own.
"$bin/loopopt/loopopt" -Xsep -Xban -Xtest -Xddmain dep.F tr.o.F > tr.txt
nest() { awk -v n="$1" '/^Loop Information for loop / { k++; next } k == n - 1' tr.txt; }
has() {  # nest, text
  # The nest's text is taken whole first: grep -q ending the pipe early would
  # kill awk with SIGPIPE, which pipefail reports as a failure.
  local text
  text=$(nest "$1")
  if grep -qF -- "$2" <<<"$text"; then ok; else bad "nest $1: no '$2'"; fi
}
has 1 "diff is 1 and coeff is 1"
has 2 "diff is -1 and coeff is 1"
has 6 "gcd shows independence"
has 7 "number of iterations make it independent."
has 8 "differing constant terms -- no dependence."
has 9 "Non-separable subscripts, doing ban's test."
has 9 "ban_middle and ban_bk are equal, it is dependent."
has 10 "ban_bk is greater than ban_midd, computing the LHS."
has 14 "Possibility of differing ivs here."
has 14 "test_combinations has shown indep."
has 23 "test_combinations has shown indep."
has 15 "symbolics eliminated giving 0"
has 15 "diff is -1 and coeff is 1"
has 20 "differing distance gives independence"
has 21 "missing loop at 1"
has 22 "number of iterations make it independent."
has 18 "different number of subscripts -- assume all deps."
echo "$pass passed, $fail failed"
((fail == 0))
