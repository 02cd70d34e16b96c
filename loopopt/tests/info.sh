#!/usr/bin/env bash
# The dependence information file against bytes worked out by hand: the
# section layout (big-endian words, offsets running across procedures), the
# reference numbering (left, right, middle subtree, then the node) and the
# byte of each dependence (bit 7 carried, bits 6-4 kind, bits 3-0 distance);
# the marks left in the written ucode; what -Xabort and an abandoned
# procedure add (nothing); a file that cannot be opened.
set -uo pipefail
src=${MIPS_SRC_DIR:?}/loopopt/tests
bin=${MIPS_BIN_DIR:?}
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }
hex() { xxd -p "$1" | tr -d '\n'; }
same() {  # name, file, expected hex (blanks ignored)
  local want
  want=$(printf %s "$3" | tr -d ' \n')
  if [[ $(hex "$2") == "$want" ]]; then ok; else bad "$1: got $(hex "$2") want $want"; fi
}

for f in info1 info2 info3; do "$bin/testsupport/ucode/ucasm" "$src/dep/$f.u" $f.F || exit 1; done
"$bin/testsupport/ucode/ucasm" "$src/graph/real.u" real.F || exit 1

# DO I = 1, 100: A(I+2) = A(I) + B(I) in the procedure of block 10.  The
# references: A(I) 1, B(I) 2, the store 3; the store reaches A(I) two
# iterations later: TRUE, carried, distance 2: 0x92 at (3-1) + (1-1)*3.
# Then the STP chunk's section: no Uent (routine 0), no loop, ending at 57.
s=0; "$bin/loopopt/loopopt" info1.F info1.o.F info1.dep > out1.txt || s=$?
[[ $s == 0 && ! -s out1.txt ]] && ok || bad "info1: status $s"
same info1 info1.dep "ffffffff 0000001c 00000025 0000000a 00000001 0000001c 00000003
  000092 000000 000000
  ffffffff 00000014 00000039 00000000 00000000"
# The written ucode carries loop 0 in its LBGN and the numbers 1, 2, 3.
"$bin/kimber/kimber" -n info1.o.F > k1.txt 2>/dev/null
if [[ $(grep -E '^ (LBGN|ILOD|ISTR)' k1.txt | awk '{print $1, $NF}' | tr '\n' ' ') == "LBGN 0 ILOD 1 ILOD 2 ISTR 3 " ]]; then ok
else bad "info1: marks"; grep -E '^ (LBGN|ILOD|ISTR)' k1.txt; fi
# The same program without the file: the same code but for the marks.
"$bin/loopopt/loopopt" info1.F plain1.o.F
"$bin/kimber/kimber" -n plain1.o.F > p1.txt 2>/dev/null
if diff <(sed -E 's/^ (ILOD J 0 32 4|ISTR J 0 32 4) [0-9]+$/ \1 0/; s/^ LBGN [0-9]+$/ LBGN 1/' k1.txt) p1.txt > /dev/null; then ok
else bad "info1: the file changed more than the marks"; fi

# Block 11: sibling loops with 3 and 2 references: header 36, offsets 36
# and 45, sizes 3 and 2, ending at 49.  The second loop, C(I) = C(I+1):
# C(I+1) is 1, the store 2; ANTI carried distance 1 from the store: 0xa1 at
# (2-1) + 0.  Block 12 starts at 49: loop 0 encloses loop 1, so it has no
# matrix; loop 1 at 49 + 36 = 85, 2 references, ending at 89; A(J+20) = A(J):
# TRUE carried, distance 20 kept as 15: 0x9f.  STP: 89 to 109.
s=0; "$bin/loopopt/loopopt" info2.F info2.o.F info2.dep > out2.txt || s=$?
[[ $s == 0 ]] && ok || bad "info2: status $s"
same info2 info2.dep "ffffffff 00000024 00000031 0000000b 00000002 00000024 0000002d 00000003 00000002
  000092 000000 000000  00a1 0000
  ffffffff 00000024 00000059 0000000c 00000002 00000000 00000055 00000000 00000002
  009f 0000
  ffffffff 00000014 0000006d 00000000 00000000"

# 300 references, B(I+k) = A(I+k) for k = 0 .. 149: n is 255 (a matrix
# of 65025 bytes), references from 256 on carry 0.  Register allocation
# first takes the input chain A(I+k+1) -> A(I+k) in program order while the
# budget of 33 lasts: statement k odd (1 .. 33) gets T = A(I+k) before it
# and statement k - 1 reads T; each even link finds its sink already a
# temporary and is left.  The body then numbers, per pair, B(I+2m) 3m+1,
# A(I+2m+1) 3m+2, B(I+2m+1) 3m+3 (m = 0 .. 16), then two a statement: 283
# references, after the 17 pre-loads of the header, which carry 0.
# B(I) (1) and B(I+1) (3) are OUTPUT carried at distance 1 both ways, 0xc1;
# B(I) and B(I+16) (25) at 16, kept as 15: 0xcf; (1, 2) none.
s=0; "$bin/loopopt/loopopt" info3.F info3.o.F info3.dep > out3.txt || s=$?
[[ $s == 0 ]] && ok || bad "info3: status $s"
head -c 28 info3.dep > h3
same "info3 header" h3 "ffffffff 0000001c 0000fe1d 0000000d 00000001 0000001c 000000ff"
[[ $(stat -c %s info3.dep) == $((28 + 65025 + 20)) ]] && ok || bad "info3: size $(stat -c %s info3.dep)"
byte() { xxd -s $((28 + $2 - 1 + ($3 - 1) * 255)) -l 1 -p "$1"; }
[[ $(byte info3.dep 1 3) == c1 && $(byte info3.dep 3 1) == c1 && $(byte info3.dep 1 25) == cf && $(byte info3.dep 1 2) == 00 ]] && ok ||
  bad "info3: entries $(byte info3.dep 1 3) $(byte info3.dep 3 1) $(byte info3.dep 1 25) $(byte info3.dep 1 2)"
"$bin/kimber/kimber" -n info3.o.F 2>/dev/null | grep -E '^ (ILOD|ISTR)' | awk '{print $NF}' > refs3.txt
if [[ $(sed -n '17p;18p;272p;273p;300p' refs3.txt | tr '\n' ' ') == "0 1 255 0 0 " && $(wc -l < refs3.txt) == 300 ]]; then ok; else bad "info3: numbers"; fi

# -Xabort: no section for any procedure.  An abandoned procedure (a real
# subscript) adds nothing: the STP section alone, from 0 to 20.
s=0; "$bin/loopopt/loopopt" -Xabort info1.F ab.o.F ab.dep > /dev/null || s=$?
[[ $s == 0 && -f ab.dep && ! -s ab.dep ]] && ok || bad "-Xabort: status $s"
s=0; "$bin/loopopt/loopopt" real.F real.o.F real.dep > /dev/null || s=$?
[[ $s == 0 ]] && ok || bad "real: status $s"
same real real.dep "ffffffff 00000014 00000014 00000000 00000000"

# The dependence graph of each innermost loop is rebuilt for the file and
# the normalisation taken out of the nodes its edges name only: over every
# program of the suite (DO I = 1, 10, 2 over A(I) among them, in unroll.u)
# the written ucode differs from the run without the file only in the
# reference numbers of ILOD and ISTR and the loop numbers of LBGN.
marks() { sed -E 's/^ (ILOD|ISTR)( [A-Z] -?[0-9]+ 32 4) [0-9]+$/ \1\2 0/; s/^ LBGN [0-9]+$/ LBGN 0/' "$1"; }
for p in "$src"/programs/*.u; do
  n=$(basename "$p" .u)
  "$bin/testsupport/ucode/ucasm" "$p" "p_$n.F" || { bad "$n: ucasm"; continue; }
  "$bin/loopopt/loopopt" "p_$n.F" "p_$n.o.F" > "p_$n.log" 2>&1
  "$bin/loopopt/loopopt" "p_$n.F" "p_$n.i.F" "p_$n.dep" > "p_$n.i.log" 2>&1
  "$bin/kimber/kimber" -n "p_$n.o.F" > "p_$n.o.txt" 2> /dev/null
  "$bin/kimber/kimber" -n "p_$n.i.F" > "p_$n.i.txt" 2> /dev/null
  if cmp -s "p_$n.log" "p_$n.i.log" && [[ -s p_$n.o.txt ]] && diff <(marks "p_$n.o.txt") <(marks "p_$n.i.txt") > /dev/null; then ok
  else bad "$n: the file changed the ucode"; fi
done
grep -q "^ ENT  J 1 87 " p_unroll.i.txt && grep -q "^ LDC  J 4 2$" <(awk '/ENT  J 1 87 /,/END  87/' p_unroll.i.txt) &&
  ok || bad "unroll.u: the step-2 loop lost its normalised subscripts"

# A file that cannot be made: the message, status 1.
s=0; "$bin/loopopt/loopopt" info1.F x.o.F no/such/dir/x.dep > open.txt || s=$?
[[ $s == 1 && $(cat open.txt) == "ERROR : Unable to open file for dumping dependence info." ]] && ok ||
  bad "open: status $s: $(cat open.txt)"
# A file that cannot be written: the message, status 1.
s=0; "$bin/loopopt/loopopt" info1.F full.o.F /dev/full > full.txt || s=$?
[[ $s == 1 && $(head -1 full.txt) == "ERROR : Unable to write to info_file. " ]] && ok || bad "full: status $s: $(cat full.txt)"
echo "$pass passed, $fail failed"
((fail == 0))
