#!/bin/bash
# Data directives whose repeat counts or sizes would carry a segment past the
# target's user address space (0x80000000 bytes): each is a corrupt binasm
# file, refused at once (before anything the size of the count is allocated
# or walked) with the message and status of any corrupt file, and no object.
# The first is the fuzzing input that found it: a .dword repeated 1.76
# billion times, 14 GB of data; the .space in text was filled byte by byte.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
ostrel=$bin/asm/ostrel
txt=$bin/testsupport/binasm/txt2binasm
failures=0
find . -mindepth 1 -delete

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

corrupt="ostrel: Error: , line 0: Obsolete or corrupt binasm file"
while IFS='|' read -r name body; do
  printf '.asm0\n.data\n%b\n' "$body" | "$txt" /dev/stdin "$name.G" || { fail "txt2binasm $name"; continue; }
  start=$SECONDS
  got=$(timeout 60 "$ostrel" -o "$name.o" "$name.G" 2>&1 >/dev/null)
  st=$?
  [[ $st == 1 ]] || fail "$name: status $st ($got)"
  [[ $got == "$corrupt: $name.G" ]] || fail "$name: stderr '$got'"
  [[ -e $name.o ]] && fail "$name: object written"
  # Refused, not walked: the loops would take minutes.
  ((SECONDS - start < 20)) || fail "$name: $((SECONDS - start)) s"
done <<'EOF_CASES'
dword|.dword #0 #360 #1762271776
dwordedge|.space #8\n.dword #1 #2 #268435455
word|.word #5 #1073741824
half|.half #5 #1073741824
bytes|.byte #1 #16\n.byte #2 #2147483640
space|.byte #1 #16\n.space #2147483640
textspace|.text\n.byte #7 #16\n.space #2147483640
textbytes|.text\n.space #16\n.byte #7 #2147483640
EOF_CASES

# Just inside the limit is no error of this kind: 1 MB of words assembles.
printf '.asm0\n.data\n.word #7 #262144\n' | "$txt" /dev/stdin fits.G || fail "txt2binasm fits"
"$ostrel" -o fits.o fits.G 2>fits.err || fail "fits: status $? ($(cat fits.err))"
size=$(mips-linux-gnu-objdump -b ecoff-bigmips -h fits.o | awk '$2 == ".data" { print $3 }')
[[ $size == 00100000 ]] || fail "fits: .data size $size"
# Every element in place, and a repeated .dword as well (high word first).
printf '.asm0\n.data\n.word #7 #3000\n.dword #1 #2 #1000\n.word #9 #1\n' | "$txt" /dev/stdin rep.G || fail "txt2binasm rep"
"$ostrel" -o rep.o rep.G 2>rep.err || fail "rep: status $? ($(cat rep.err))"
got=$(mips-linux-gnu-objdump -b ecoff-bigmips -s -j .data rep.o | awk '/^ [0-9a-f]+ / { print substr($0, length($1) + 3, 35) }' | tr -d ' \n')
want=$(printf '00000007%.0s' $(seq 3000))$(printf '0000000100000002%.0s' $(seq 1000))00000009
[[ ${got:0:${#want}} == "$want" && -z $(tr -d 0 <<<"${got:${#want}}") ]] || fail "rep: .data differs"

((failures == 0)) && echo "all passed"
((failures == 0))
