#!/usr/bin/env bash
# Pi-blocks, loop interchange, removal of empty loops and register
# allocation on programs/nests.u, read through kimber.  The loop structure of each procedure (its loop
# markers, labels, jumps and stores) is compared with what was worked out
# by hand; procedures that must stay as normalised are compared with the
# run under -Xturnoff inter, label numbers aside (the labels a procedure
# draws depend on what the procedures before it drew).
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

"$bin/testsupport/ucode/ucasm" "$src/programs/nests.u" nests.F || exit 1
"$bin/loopopt/loopopt" nests.F plain.F > plain.log 2>&1 && [[ ! -s plain.log ]] && ok || bad "loopopt"
"$bin/loopopt/loopopt" -Xturnoff inter nests.F off.F > off.log 2>&1 && [[ ! -s off.log ]] && ok || bad "loopopt -Xturnoff inter"
# One listing per procedure: NAME.plain and NAME.off, by block number.
split() {  # file tag
  "$bin/kimber/kimber" -n "$1" 2> /dev/null | awk -v t="$2" '/^ ENT /{n=$4} n{print > (n "." t)}'
}
split plain.F plain
split off.F off
shape() { grep -E 'LBGN|CTRL|LAB|[FT]JP|UJP|LEND|LTRM|LBDY|STR  J M|ISTR|STR  J R' "$1"; }
check() {  # what file expected-shape
  if diff -u <(printf '%s\n' "${@:3}") <(shape "$2"); then ok; else bad "$1"; fi
}

# DO I = 1, 4 / DO J = 1, 3: A(I,J) = B(I,J) + 1.  I (temporary M -12,
# source M -4) scores 1 + 1 against J's 0: one new nest, the copy of J
# (temporary M -16) outside the copy of I, labels drawn from 101 (the I
# copy's body label first, then the J copy's; with constant bounds no exit
# label survives normalisation), J's final value 3 x 1 + 1 into M -8 before
# the nest, I's after it, nothing left of the old nest.
check "4x3 interchanged" 40.plain \
  " STR  J M 40 -8 4" " LBGN 2" " CTRL J M 40 -16 4" " STR  J M 40 -16 4" " LBDY 0" "L102 LAB  0 0" \
  " LBGN 1" " CTRL J M 40 -12 4" " STR  J M 40 -12 4" " LBDY 0" "L101 LAB  0 0" " ISTR J 0 32 4 0" \
  " LTRM" " STR  J M 40 -12 4" " TJP  L101 0" " LEND" " LTRM" " STR  J M 40 -16 4" " TJP  L102 0" " LEND" \
  " STR  J M 40 -4 4" " STR  J R 0 8 4"
grep -B5 -x " STR  J M 40 -8 4" 40.plain | tr -d '\n' | grep -q "LDC  J 4 3 LDC  J 4 1 MPY  J LDC  J 4 1 ADD  J" &&
  ok || bad "4x3: J's final value is not 3 x 1 + 1"
check "4x3 under -Xturnoff inter" 40.off \
  " LBGN 1" " CTRL J M 40 -12 4" " STR  J M 40 -12 4" " LBDY 0" "L1 LAB  0 0" \
  " LBGN 2" " CTRL J M 40 -16 4" " STR  J M 40 -16 4" " LBDY 0" "L3 LAB  0 0" " ISTR J 0 32 4 0" \
  " LTRM" " STR  J M 40 -16 4" " TJP  L3 0" " LEND" " STR  J M 40 -8 4" \
  " LTRM" " STR  J M 40 -12 4" " TJP  L1 0" " LEND" " STR  J M 40 -4 4" " STR  J R 0 8 4"

# J bounded by N: J's final value is guarded by a jump (no member, content
# of the old I loop, which stays); the new nest follows the old one with
# the J copy's zero-trip jump to its exit label, last in its trailer.
# Normalisation drew L103 for the guard (101 and 102 went to cache43); the
# I copy is made first (L104), then the J copy (exit L105, body L106).
check "4xN interchanged" 41.plain \
  " LBGN 1" " CTRL J M 41 -16 4" " STR  J M 41 -16 4" " LBDY 0" "L5 LAB  0 0" \
  " STR  J M 41 -8 4" " FJP  L103 0" " STR  J M 41 -8 4" "L103 LAB  0 0" \
  " LTRM" " STR  J M 41 -16 4" " TJP  L5 0" " LEND" \
  " LBGN 2" " CTRL J M 41 -20 4" " STR  J M 41 -20 4" " STR  J M 41 -12 4" " TJP  L105 0" " LBDY 0" \
  "L106 LAB  0 0" " LBGN 1" " CTRL J M 41 -16 4" " STR  J M 41 -16 4" " LBDY 0" "L104 LAB  0 0" \
  " ISTR J 0 32 4 0" " LTRM" " STR  J M 41 -16 4" " TJP  L104 0" " LEND" \
  " LTRM" " STR  J M 41 -20 4" " TJP  L106 0" "L105 LAB  0 0" " LEND" " STR  J M 41 -4 4" " STR  J R 0 8 4"

# Loop order (LBGN numbers are the loops' numbers in the input) after the
# run: C(J) = C(J) + A(I,J) moves I innermost for registers; three deep, I
# moves inside J and K, the old I and J loops staying for K's guarded final
# value; the two loops of equal score that both carry a reduction change
# places once; and labels and line records of the old body go with it.
order() { grep -E 'LBGN|LEND|ISTR' "$1" | tr -s ' \n' ' '; }
# The reduction, now innermost, keeps C(J) in a temporary over the I loop
# and stores it once after the loop's end.
[[ $(order 42.plain) == " LBGN 2 LBGN 1 LEND ISTR J 0 32 4 0 LEND " ]] && ok || bad "register reuse: $(order 42.plain)"
[[ $(order 42.off) == " LBGN 1 LBGN 2 ISTR J 0 32 4 0 LEND LEND " ]] && ok || bad "register reuse under -Xturnoff inter"
[[ $(order 47.plain) == " LBGN 1 LBGN 2 LEND LEND LBGN 2 LBGN 3 LBGN 1 ISTR J 0 32 4 0 LEND LEND LEND " ]] &&
  ok || bad "three deep: $(order 47.plain)"
[[ $(order 51.plain) == " LBGN 2 LBGN 1 ISTR J 0 32 4 0 LEND LEND " ]] && ok || bad "equal reductions: $(order 51.plain)"
grep -q "LOC  1 70[01]" 49.off && ! grep -q "LOC  1 70[01]" 49.plain && ok || bad "labels and lines kept"
[[ $(grep -c ' LAB ' 49.plain) == 2 ]] && ok || bad "labels of the old body kept"

# Left as normalised: a true dependence of distance 2, equal scores without
# dependences, triangular nests 2 and 3 deep (the middle loop bounded by
# the outer index), an assignment between the loops, an IF around a store.
for n in 43:dist2 44:equal 45:tri2 46:tri3 48:intervening 50:guarded; do
  if diff <(sed 's/L[0-9]*/L/g' "${n%%:*}.off") <(sed 's/L[0-9]*/L/g' "${n%%:*}.plain") > /dev/null; then ok
  else bad "${n#*:} changed"; fi
done

# Pi-block dumps: cache43's store depends on nothing (PARALLEL, least
# parallel level 10); the reduction of regred depends on itself through
# the nest's loop (REGISTER, least level 1).
# The progress messages of -Xmain split the trace by procedure.
"$bin/loopopt/loopopt" -Xmain -Xptmain -Xpiblock nests.F /dev/null > piblock.log
proc() {  # n: the trace of the n-th procedure
  awk -v n="$1" '/Finished with getting all of the stmts/{k++} k==n' piblock.log
}
first_piblock() { proc "$1" | grep -A4 '^Piblock : ' | head -5; }
[[ $(first_piblock 1) == $'Piblock : 0\n\tFirst member is 0\n\tno_of_members 1, level 1, min_parallel_level 10\n\tKind : PARALLEL min_nesting : 2\n\tmembers : ' ]] &&
  ok || bad "cache43 pi-block: $(first_piblock 1)"
[[ $(first_piblock 3 | sed -n 3,4p) == $'\tno_of_members 1, level 1, min_parallel_level 1\n\tKind : REGISTER min_nesting : 2' ]] &&
  ok || bad "regred pi-block: $(first_piblock 3)"
proc 3 | grep -q "^looking at edge [0-9]* from [0-9]* to [0-9]* at level 1$" && ok || bad "regred: edges not traced"
# The guarded nest is passed over: no pi-blocks for it.
[[ $(proc 11 | grep -c '^Working on loop no') == 0 && $(proc 10 | grep -c '^Working on loop no') == 2 ]] &&
  ok || bad "guarded nest grouped"

# Under an outer loop left alone (it jumps out of its body) each nest is
# worked on by itself and the loop three deep once more on its own (loops
# 1, 2 and 3); the edges the outer loop carries (level 1) lie below the
# nests' levels and are not followed: the two stores of loop 1 form two
# PARALLEL pi-blocks.  Nothing changes.
[[ $(proc 14 | grep '^Working on loop no' | tr -dc '0-9') == 123 ]] && ok || bad "nests under an ignored loop"
[[ $(proc 14 | awk '/^Working on loop no 2/{exit} 1' | grep -E '^(adding|Entered pb_tarjan)' | tr '\n' '|') == \
   "Entered pb_tarjan with stmt : 25|adding statement 25 to piblock 0|Entered pb_tarjan with stmt : 26|adding statement 26 to piblock 1|" ]] &&
  ok || bad "edges below the nest level followed"
diff <(sed 's/L[0-9]*/L/g' 53.off) <(sed 's/L[0-9]*/L/g' 53.plain) > /dev/null && ok || bad "nests under an ignored loop changed"

# Register allocation, worked out by hand.  Loads and stores of array
# elements (ILOD, ISTR) and of the frame's scalars (M offsets: -4 and up
# the source's variables, then the normalised index, then the temporaries
# in the order they are made), from the loop's header to its end.
regs() {  # file: the loop region, one line per kept record
  awk '/ LBGN/{p=1} p' "$1" | grep -E 'LBGN|LBDY|LEND|ILOD|ISTR|STR  J M|LOD  J M|NOP|FJP|GRT|LAB' |
    sed '/LEND/q' | tr -s ' \n' ' '
}
innermost() { awk '/ LBGN 2/{p=1} p' "$1" > "$1.in"; regs "$1.in"; }
# DO I = 2, N: A(I) = A(I-1) + N.  The header's last statement, after the
# index store and the zero-trip test, pre-loads T (M -16) from A(T - 1);
# the body adds N to T and stores T into A(I).
[[ $(regs 54.plain) == " LBGN 1 STR J M 54 -12 4 STR J M 54 -8 4 LOD J M 54 -12 4 ILOD J 0 32 4 0 STR J M 54 -16 4 LBDY 0 L68 LAB 0 0 LOD J M 54 -16 4 STR J M 54 -16 4 LOD J M 54 -12 4 LOD J M 54 -16 4 ISTR J 0 32 4 0 LOD J M 54 -12 4 STR J M 54 -12 4 LOD J M 54 -12 4 LOD J M 54 -8 4 L69 LAB 0 0 LEND " ]] &&
  ok || bad "recurrence: $(regs 54.plain)"
# B(I) = A(I) + 2; C(I) = B(I-1): T1 (M -12) takes the value and B(I) = T1
# follows; C(I) = T2 (M -16), then T2 = T1; the header pre-loads T2 from
# B(T - 1).
[[ $(regs 55.plain) == " LBGN 1 STR J M 55 -8 4 LOD J M 55 -8 4 ILOD J 0 32 4 0 STR J M 55 -16 4 LBDY 0 L70 LAB 0 0 LOD J M 55 -8 4 ILOD J 0 32 4 0 STR J M 55 -12 4 LOD J M 55 -8 4 LOD J M 55 -12 4 ISTR J 0 32 4 0 LOD J M 55 -8 4 LOD J M 55 -16 4 ISTR J 0 32 4 0 LOD J M 55 -12 4 STR J M 55 -16 4 LOD J M 55 -8 4 STR J M 55 -8 4 LOD J M 55 -8 4 LEND " ]] &&
  ok || bad "backward: $(regs 55.plain)"
# DO J = 1, 3 / DO I = 1, 5: C(J) = C(J) + B(I,J): C(J) into T (M -20) at
# the end of the I loop's header, T = T + B(I,J) in the body, C(J) = T
# after the I loop's end.
[[ $(innermost 56.plain) == " LBGN 2 STR J M 56 -16 4 LOD J M 56 -12 4 ILOD J 0 32 4 0 STR J M 56 -20 4 LBDY 0 L74 LAB 0 0 LOD J M 56 -20 4 LOD J M 56 -12 4 LOD J M 56 -16 4 ILOD J 0 32 4 0 STR J M 56 -20 4 LOD J M 56 -16 4 STR J M 56 -16 4 LOD J M 56 -16 4 LEND " ]] &&
  ok || bad "reduction: $(innermost 56.plain)"
[[ $(awk '/ LBGN 2/{p=1} p' 56.plain | awk '/LEND/{p=1} p' | sed '/ISTR/q' | tr -s ' \n' ' ') == \
   " LEND LOD A P 56 8 4 LOD J M 56 -12 4 LDC J 4 1 SUB J IXA A 4 LOD J M 56 -20 4 ISTR J 0 32 4 0 " ]] &&
  ok || bad "reduction: C(J) = T not after the loop"
# The same with I bounded by N: a NOP stays in the body; after the end
# FJP on N > 0 to a new label skips the store C(J) = T.
[[ $(awk '/ LBGN 2/{p=1} p' 57.plain | grep -E 'NOP|LEND|GRT|FJP|ISTR|LAB|LOD  J M 57 -24|LOD  J P' | tr -s ' \n' ' ') == \
   " LOD J P 57 12 4 LOD J P 57 12 4 L78 LAB 0 0 LOD J M 57 -24 4 NOP L79 LAB 0 0 LEND LOD J P 57 12 4 GRT J FJP L126 0 LOD J M 57 -24 4 ISTR J 0 32 4 0 L126 LAB 0 0 LOD J P 57 12 4 GRT J FJP L125 0 LOD J P 57 12 4 L125 LAB 0 0 LEND " ]] &&
  ok || bad "symbolic reduction"
# The running sum read from memory in the loop (C(I,J) = A(J)): A(J) = T
# stays in the body, before the second statement.
[[ $(awk '/ LBDY/{p++} p==2' 58.plain | sed '/LTRM/q' | grep -cE 'ISTR') == 2 ]] && ok || bad "store moved out: 58"
# The register allocator's mask under -Xopt: 0x08 (true) for the
# recurrence, 0x11 (output) with it for the reduction (called, whether or
# not anything moved).
mask() { proc "$1" | grep -o 'register allocator returned [0-9a-f]*' | awk '{print $4}' | tr '\n' ' '; }
"$bin/loopopt/loopopt" -Xmain -Xopt nests.F /dev/null > piblock.log
[[ $(mask 15) == "8 " ]] && ok || bad "recurrence mask: $(mask 15)"
[[ $(mask 17) == "19 " ]] && ok || bad "reduction mask: $(mask 17)"

# Registers for input dependences (DO I = 2, 6; the index temporary T is
# M -8, new temporaries follow from M -12).  C(I) = B(I) + 1; A(I) =
# B(I-1) * 2: T (-12) loaded from B(I) before the first statement, which
# reads it; the second reads T2 (-16), which the header pre-loads from
# B(T - 1); T2 = T ends the body.
[[ $(regs 61.plain) == " LBGN 1 STR J M 61 -8 4 LOD J M 61 -8 4 ILOD J 0 32 4 0 STR J M 61 -16 4 LBDY 0 L95 LAB 0 0 LOD J M 61 -8 4 ILOD J 0 32 4 0 STR J M 61 -12 4 LOD J M 61 -8 4 LOD J M 61 -12 4 ISTR J 0 32 4 0 LOD J M 61 -8 4 LOD J M 61 -16 4 ISTR J 0 32 4 0 LOD J M 61 -12 4 STR J M 61 -16 4 LOD J M 61 -8 4 STR J M 61 -8 4 LOD J M 61 -8 4 LEND " ]] &&
  ok || bad "input, source first: $(regs 61.plain)"
# The other order: the header pre-loads T itself from B(T - 1), the first
# statement reads T, the load of B(I) into T stands before the second; no
# T2, no copy.
[[ $(regs 62.plain) == " LBGN 1 STR J M 62 -8 4 LOD J M 62 -8 4 ILOD J 0 32 4 0 STR J M 62 -12 4 LBDY 0 L97 LAB 0 0 LOD J M 62 -8 4 LOD J M 62 -12 4 ISTR J 0 32 4 0 LOD J M 62 -8 4 ILOD J 0 32 4 0 STR J M 62 -12 4 LOD J M 62 -8 4 LOD J M 62 -12 4 ISTR J 0 32 4 0 LOD J M 62 -8 4 STR J M 62 -8 4 LOD J M 62 -8 4 LEND " ]] &&
  ok || bad "input, sink first: $(regs 62.plain)"
# A(I) = B(I) + B(I-1) in one statement: T and T2 and the copy.
[[ $(regs 63.plain) == " LBGN 1 STR J M 63 -8 4 LOD J M 63 -8 4 ILOD J 0 32 4 0 STR J M 63 -16 4 LBDY 0 L99 LAB 0 0 LOD J M 63 -8 4 ILOD J 0 32 4 0 STR J M 63 -12 4 LOD J M 63 -8 4 LOD J M 63 -12 4 LOD J M 63 -16 4 ISTR J 0 32 4 0 LOD J M 63 -12 4 STR J M 63 -16 4 LOD J M 63 -8 4 STR J M 63 -8 4 LOD J M 63 -8 4 LEND " ]] &&
  ok || bad "input, one statement: $(regs 63.plain)"
# DO I = 1, N: A(I) = B(I) + B(I+1) + B(I+2) (T is M -12, the bound
# M -8): one load, of B(T + 2) into T (-16), per iteration; B(I+1) reads
# T2 (-20), B(I) reads T2' (-24); T2' = T2 before T2 = T at the end; the
# header pre-loads T2 from B(T + 1), then T2' from B(T).
[[ $(regs 64.plain) == " LBGN 1 STR J M 64 -12 4 STR J M 64 -8 4 LOD J M 64 -12 4 ILOD J 0 32 4 0 STR J M 64 -20 4 LOD J M 64 -12 4 ILOD J 0 32 4 0 STR J M 64 -24 4 LBDY 0 L101 LAB 0 0 LOD J M 64 -12 4 ILOD J 0 32 4 0 STR J M 64 -16 4 LOD J M 64 -12 4 LOD J M 64 -24 4 LOD J M 64 -20 4 LOD J M 64 -16 4 ISTR J 0 32 4 0 LOD J M 64 -20 4 STR J M 64 -24 4 LOD J M 64 -16 4 STR J M 64 -20 4 LOD J M 64 -12 4 STR J M 64 -12 4 LOD J M 64 -12 4 LOD J M 64 -8 4 L102 LAB 0 0 LEND " ]] &&
  ok || bad "input chain: $(regs 64.plain)"
# The pre-loads: B at P 4, offsets (T + 1) - 1 and T - 1.
[[ $(awk '/ LBGN/{p=1} p' 64.plain | sed '/LBDY/q' | awk '/TJP/{p=1;next} p' | tr -s ' \n' ' ') == \
   " LOD A P 64 4 4 LOD J M 64 -12 4 LDC J 4 1 ADD J LDC J 4 1 SUB J IXA A 4 ILOD J 0 32 4 0 STR J M 64 -20 4 LOD A P 64 4 4 LOD J M 64 -12 4 LDC J 4 1 SUB J IXA A 4 ILOD J 0 32 4 0 STR J M 64 -24 4 LBDY 0 " ]] && ok || bad "input chain: pre-loads"
# Loop-independent reuse (DO I = 1, 5).  A(I) = B(I) + 1; A(I) = C(I) * 2:
# the first stores into T (-12), no element.
[[ $(regs 65.plain) == " LBGN 1 STR J M 65 -8 4 LBDY 0 L103 LAB 0 0 LOD J M 65 -8 4 ILOD J 0 32 4 0 STR J M 65 -12 4 LOD J M 65 -8 4 LOD J M 65 -8 4 ILOD J 0 32 4 0 ISTR J 0 32 4 0 LOD J M 65 -8 4 STR J M 65 -8 4 LOD J M 65 -8 4 LEND " ]] &&
  ok || bad "dead store: $(regs 65.plain)"
# A(I) = B(I) * 3; C(I) = A(I) + 1: T = B(I) * 3; A(I) = T; C(I) = T + 1.
[[ $(regs 66.plain) == " LBGN 1 STR J M 66 -8 4 LBDY 0 L105 LAB 0 0 LOD J M 66 -8 4 ILOD J 0 32 4 0 STR J M 66 -12 4 LOD J M 66 -8 4 LOD J M 66 -12 4 ISTR J 0 32 4 0 LOD J M 66 -8 4 LOD J M 66 -12 4 ISTR J 0 32 4 0 LOD J M 66 -8 4 STR J M 66 -8 4 LOD J M 66 -8 4 LEND " ]] &&
  ok || bad "store read in the iteration: $(regs 66.plain)"
# A(I) = C(I) * C(I) + 1: T = C(I) before it, both factors read T.
[[ $(regs 67.plain) == " LBGN 1 STR J M 67 -8 4 LBDY 0 L107 LAB 0 0 LOD J M 67 -8 4 ILOD J 0 32 4 0 STR J M 67 -12 4 LOD J M 67 -8 4 LOD J M 67 -12 4 LOD J M 67 -12 4 ISTR J 0 32 4 0 LOD J M 67 -8 4 STR J M 67 -8 4 LOD J M 67 -8 4 LEND " ]] &&
  ok || bad "two loads in one statement: $(regs 67.plain)"
# A(I) = B(I) + 1; C(I) = A(I); A(I) = B(I) * 3: the first store stays,
# since C(I) reads it (T2 = B(I) at -16 serves both reads of B(I); T at -12
# takes the value, A(I) = T and C(I) = T follow).
[[ $(regs 68.plain) == " LBGN 1 STR J M 68 -8 4 LBDY 0 L109 LAB 0 0 LOD J M 68 -8 4 ILOD J 0 32 4 0 STR J M 68 -16 4 LOD J M 68 -16 4 STR J M 68 -12 4 LOD J M 68 -8 4 LOD J M 68 -12 4 ISTR J 0 32 4 0 LOD J M 68 -8 4 LOD J M 68 -12 4 ISTR J 0 32 4 0 LOD J M 68 -8 4 LOD J M 68 -16 4 ISTR J 0 32 4 0 LOD J M 68 -8 4 STR J M 68 -8 4 LOD J M 68 -8 4 LEND " ]] &&
  ok || bad "dead store read first: $(regs 68.plain)"
# A(I) = B(I) + 1; A(N+1) = 5; C(I) = A(I): C(I) reads the element, which
# the second store may have written.
[[ $(regs 69.plain) == " LBGN 1 STR J M 69 -8 4 LBDY 0 L111 LAB 0 0 LOD J M 69 -8 4 LOD J M 69 -8 4 ILOD J 0 32 4 0 ISTR J 0 32 4 0 ISTR J 0 32 4 0 LOD J M 69 -8 4 LOD J M 69 -8 4 ILOD J 0 32 4 0 ISTR J 0 32 4 0 LOD J M 69 -8 4 STR J M 69 -8 4 LOD J M 69 -8 4 LEND " ]] &&
  ok || bad "store between: $(regs 69.plain)"
# Three links: A(I) = B(I) + 0; C(I) = B(I+1); A(I+6) = B(I+2).
# The first link (source after sink) gives B(I+1) to T (-12) before the
# second statement and the first reads T, pre-loaded from B(T); the second
# link then finds its sink a temporary and leaves B(I+2) in memory.
[[ $(regs 72.plain) == " LBGN 1 STR J M 72 -8 4 LOD J M 72 -8 4 ILOD J 0 32 4 0 STR J M 72 -12 4 LBDY 0 L117 LAB 0 0 LOD J M 72 -8 4 LOD J M 72 -12 4 ISTR J 0 32 4 0 LOD J M 72 -8 4 ILOD J 0 32 4 0 STR J M 72 -12 4 LOD J M 72 -8 4 LOD J M 72 -12 4 ISTR J 0 32 4 0 LOD J M 72 -8 4 LOD J M 72 -8 4 ILOD J 0 32 4 0 ISTR J 0 32 4 0 LOD J M 72 -8 4 STR J M 72 -8 4 LOD J M 72 -8 4 LEND " ]] &&
  ok || bad "input chain over three statements: $(regs 72.plain)"
# The budget: with 33 integer scalar stores in the body A(I) = A(I-1) + X1
# keeps its load of A(I-1); with 32 the load goes.
body_ilods() { awk '/ LBDY/{p=1} p' "$1" | sed '/LTRM/q' | grep -c ILOD; }
[[ $(body_ilods 70.plain) == 1 && $(body_ilods 71.plain) == 0 ]] && ok || bad "budget: $(body_ilods 70.plain) $(body_ilods 71.plain)"
# The budgets apart: with the same 33 stores the floating recurrence
# F(I) = F(I-1) + 1 gets its temporary, pre-loaded in the header, and its
# body keeps the integer load alone.
[[ $(awk '/ LBDY/{p=1} p' 73.plain | sed '/LTRM/q' | grep -E 'ILOD|ISTR' | tr -s ' \n' ' ') == " ILOD J 0 32 4 0 ISTR J 0 32 4 0 ISTR R 0 32 4 0 " ]] &&
  awk '/ LBGN/{p=1} p' 73.plain | sed '/LBDY/q' | grep -A1 'ILOD R' | grep -q 'STR  R M 73' && ok || bad "floating budget"

echo "$pass passed, $fail failed"
((fail == 0))
