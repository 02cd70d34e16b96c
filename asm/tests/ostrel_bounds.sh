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

# A data segment of 16 MB made of repeated stretches (.space, repeated
# .word, .half, .dword and .byte, an 8 MB alignment gap) is byte for byte
# what the directives say, in both byte orders, and ostrel does not hold it.
big='.word #1 #1\n.space #4194304\n.word #16909060 #524288\n.half #258 #3\n.align #3\n.dword #5 #6 #262144\n.byte #171 #1048577\n.align #23\n.word #9 #1\n'
printf ".asm0\n.data\n$big" | "$txt" /dev/stdin big.G || fail "txt2binasm big"
printf '.asm0\n.data\n.word #1 #1\n' | "$txt" /dev/stdin one.G || fail "txt2binasm one"
/usr/bin/time -f %M -o one.rss "$ostrel" -o one.o one.G || fail "one: status $?"
for order in EB EL; do
  /usr/bin/time -f %M -o big.rss "$ostrel" -$order -o big.o big.G 2>big.err || fail "big $order: status $? ($(cat big.err))"
  bfd=ecoff-bigmips; [[ $order == EL ]] && bfd=ecoff-littlemips
  read -r size off < <(mips-linux-gnu-objdump -b $bfd -h big.o | awk '$2 == ".data" { print $3, $6 }')
  python3 - "$order" "$((16#$off))" "$((16#$size))" <<'EOF_PY' || fail "big $order: .data differs"
import sys
order, off, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
e = 'big' if order == 'EB' else 'little'
w = lambda v, n=4: v.to_bytes(n, e)
d = bytearray(w(1) + bytes(1 << 22) + w(0x01020304) * 524288 + w(258, 2) * 3)
d += bytes(-len(d) % 8)
d += (w(5) + w(6) if e == 'big' else w(6) + w(5)) * 262144
d += b'\xab' * 1048577
d += bytes(-len(d) % (1 << 23)) + w(9)
d += bytes(-len(d) % 16)
got = open('big.o', 'rb').read()[off:off + size]
sys.exit(0 if size == len(d) and got == d else 1)
EOF_PY
  # Held whole, the image and its copy in the output buffer would add 32 MB
  # to what a one-word segment takes.
  rss=$(cat big.rss) base=$(cat one.rss)
  ((rss < base + 12000)) || fail "big $order: $rss KB resident, $base KB for one word"
done

((failures == 0)) && echo "all passed"
((failures == 0))
