#!/usr/bin/env bash
# Dependence graphs of small nests against graphs worked out by hand from
# the pair rules (every common level from the nest's level is assumed, and
# between two statements the loop-independent pair goes from the earlier
# one; kinds by the reference classes):
#   A(I+1) = A(I) + B(I)            TRUE, ANTI, OUTPUT at level 1 on itself;
#   A(I) = B(I) + 1; C(I) = A(I) * 2  S1->S2 TRUE 10, TRUE 1, ANTI 1, and
#                                   OUTPUT 1 on each;
#   the same pair in a double nest  the level-2 pairs as well;
#   X = X + A(J) and Y = Y + A(K) under two inner loops: the scalars' own
#                                   pairs, no INPUT edge between the loads;
#   an outer loop with a call       ignored: its two inner loops each get a
#                                   graph (levels are nesting depths: 2);
#   B(I) = A(IDX(I)); C(J) = 0 in an inner loop; A(I) = 0: the store of A
#                                   after the load: TRUE 1, ANTI 10, ANTI 1;
#   IDX(I) = I + 1; B(I) = A(IDX(I))  the load of IDX inside the address
#                                   depends on the store: TRUE 10, TRUE 1,
#                                   ANTI 1, and OUTPUT 1 on each.
# Statements are named S1, S2 ... in their order within each graph.  Also
# the reference lists of the last nest under -Xbldgr (node numbers left
# out, symbols named a, b ... by first appearance), that graph building
# changes no code, and a real constant in a subscript.
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests/graph
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

"$bin/testsupport/ucode/ucasm" "$src/graph.u" graph.F || exit 1
"$bin/testsupport/ucode/ucasm" "$src/real.u" real.F || exit 1

s=0; "$bin/loopopt/loopopt" -Xddmain graph.F dd.o.F > dd.txt || s=$?
[[ $s == 0 ]] && ok || bad "-Xddmain: status $s"
awk -F'\t' '
  function flush(   i, n, k, line, names) {
    if (!open) return
    n = 0
    for (i = 1; i <= count; i++) { split(edge[i], w, " "); stmts[w[1]] = 1; stmts[w[2]] = 1 }
    k = 0
    for (line in stmts) nums[++k] = line + 0
    # ascending statement numbers name S1, S2 ...
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (nums[j] < nums[i]) { t = nums[i]; nums[i] = nums[j]; nums[j] = t }
    for (i = 1; i <= k; i++) names[nums[i]] = "S" i
    for (i = 1; i <= count; i++) { split(edge[i], w, " "); out[i] = names[w[1]] " " names[w[2]] " " w[3] " " w[4] " " w[5] }
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (out[j] < out[i]) { t = out[i]; out[i] = out[j]; out[j] = t }
    print "loop " loop
    for (i = 1; i <= count; i++) print out[i]
    delete stmts; delete nums; delete out; delete edge; count = 0
  }
  /^Loop Information for loop / { flush(); open = 1; loop = $0; sub(/^Loop Information for loop /, "", loop); sub(/ : $/, "", loop); next }
  /^[0-9]+   [0-9]+\t[0-9]+\t/ { split($1, a, "   "); edge[++count] = a[2] " " $2 " " $3 " " $4 " " $5 }
  END { flush() }' dd.txt > graphs.txt
if diff -u "$src/graphs.expected" graphs.txt; then ok; else bad "graphs"; fi

# Building the graphs changes no code: the same output without the dumps.
s=0; "$bin/loopopt/loopopt" graph.F plain.o.F > plain.txt || s=$?
[[ $s == 0 && ! -s plain.txt ]] && ok || bad "plain run: status $s"
cmp -s dd.o.F plain.o.F && ok || bad "the dumps changed the output"

# The reference lists of the last nest, the first time they are printed.
"$bin/loopopt/loopopt" -Xbldgr graph.F bl.o.F > bl.txt
awk '/^Entered dd_bldgr/ { n++ } n == 7' bl.txt | sed -n '/^STMT/,/^dumping out the both list/{p;/^dumping out the both list/q}' |
  awk '
    /^dumping out the output list/ { print "output"; next }
    /^dumping out the input list/ { print "input"; next }
    /^[0-9]+ *\.[0-9a-f]+\t/ {
      split($0, parts, "\t"); split(parts[1], head, " ")
      if (!(head[1] in stmt)) stmt[head[1]] = "S" (++ns)
      text = substr($0, length(parts[1]) + 2)
      line = ""
      while (match(text, /\$\$[0-9]+/)) {
        name = substr(text, RSTART, RLENGTH)
        if (!(name in sym)) sym[name] = sprintf("%c", 96 + (++nsym))
        line = line substr(text, 1, RSTART - 1) sym[name]
        text = substr(text, RSTART + RLENGTH)
      }
      line = line text
      sub(/ +$/, "", line)
      print stmt[head[1]] " " line
    }' > lists.txt
if diff -u "$src/lists.expected" lists.txt; then ok; else bad "reference lists"; fi

# A real constant in a subscript abandons the procedure: its message, and
# the procedure written as read.
s=0; "$bin/loopopt/loopopt" real.F real.o.F > real.txt || s=$?
[[ $s == 0 ]] && ok || bad "real: status $s"
if [[ $(cat real.txt) == "ERROR : Cannot handle Non-integer subscripts yet. " ]]; then ok
else bad "real: message"; cat real.txt; fi
cmp -s real.F real.o.F && ok || bad "real: not written as read"
echo "$pass passed, $fail failed"
((fail == 0))
