#!/bin/bash
# Long repeated stretches kept as runs, in text and in data, relocated or
# not: the object is byte for byte the one ostrel writes when the same
# stretches come as pieces too short to be runs (the plain path), at the
# levels that take the different paths through the reorganizer and in both
# byte orders; and objdump reads the relocated repeats back entry by entry.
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

# A forward and a backward branch across 130 KB of data in text, every
# repeated directive in text and in data, relocated against a local symbol
# (resolved in place) and an undefined one (left to the link editor).
cat > runs.txt <<'EOF'
.asm0
sym @1 "d"
sym @2 "e"
.ent @-20
label @-20
li fri $2 #1
beq frrl $4 $0 @-2
addu frri $2 $2 #4
j fr $31
.space #132000
.byte #7 #5000
label @-3
.word #0x01020304 #3000
.half #0x1234 #2051
.align #3
.dword #5 #6 #1000
.align #14
.ascii "hello"
.float #3000 "1.5"
.double #1000 "2.25"
.word @1 #4 #2000
.word @2 #8 #1500
.dword @1 #1 #2 #700
label @-2
addu frri $2 $2 #16
bne frrl $4 $0 @-3
addu frri $2 $2 #32
j fr $31
.end @-20
.data
label @1
.word #1 #1
.word @1 #5 #3000
.word @2 #5 #1030
.half @1 #3 #4000
.shift_addr
.half @1 #0 #4000
.align #3
.dword @1 #1 #2 #1000
.dword @2 #7 #9 #600
.float #2000 "0.1"
.space #70000
.rdata
.word @1 #9 #1100
.byte #255 #9000
EOF
# The same with every repeat cut into pieces of less than 4 KB.
python3 - runs.txt > pieces.txt <<'EOF_PY'
import re, sys
size = {'.byte': 1, '.half': 2, '.word': 4, '.dword': 8, '.float': 4, '.double': 8, '.space': 1}
shift = False
for line in open(sys.argv[1]):
    f = line.split()
    if not f or f[0] not in size:
        # .shift_addr applies to the next .half: to each of its pieces.
        shift = f == ['.shift_addr']
        if not shift:
            sys.stdout.write(line)
        continue
    nums = [i for i, x in enumerate(f) if x.startswith('#')]
    at = nums[0] if f[0] in ('.space', '.float', '.double') else nums[-1]
    n, per = int(f[at][1:]), 4000 // size[f[0]]
    while n > 0:
        k = min(n, per)
        f[at] = '#%d' % k
        if shift:
            print('.shift_addr')
        print(' '.join(f))
        n -= k
    shift = False
EOF_PY
"$txt" runs.txt runs.G || fail "txt2binasm runs"
"$txt" pieces.txt pieces.G || fail "txt2binasm pieces"

same() {  # two objects equal but for the time stamp
  python3 - "$1" "$2" <<'EOF_PY'
import sys
a, b = (bytearray(open(p, 'rb').read()) for p in sys.argv[1:3])
a[4:8] = b[4:8] = b'\0' * 4
sys.exit(0 if a == b else 1)
EOF_PY
}
for opts in "-O0" "-O2 -EL" "-O2 -g" "-O3"; do
  mkdir -p a b
  # The output's name is recorded in the symbolic tables: the same for both.
  (cd a && "$ostrel" $opts -o x.o ../runs.G 2>err) || fail "runs $opts: $(cat a/err)"
  (cd b && "$ostrel" $opts -o x.o ../pieces.G 2>err) || fail "pieces $opts: $(cat b/err)"
  same a/x.o b/x.o || fail "runs $opts: the object differs from the one of the pieces"
  [[ $opts == "-O2 -EL" ]] && cp a/x.o el.o
  [[ $opts == "-O0" ]] && cp a/x.o eb.o
  rm -rf a b
done

# Entry by entry: the 3000 relocated words of d in .data, then the 1030 of
# the undefined e, each at its own address; each word of d holds 5 plus
# d's address, the first word of .data.
# binutils reads a little-endian object with its headers in the target's
# order: ecoffel's copy.
"$bin/testsupport/ecoffel/ecoffel" el.o le.o && mv le.o el.o || fail ecoffel
for order in eb el; do
  bfd=ecoff-bigmips; [[ $order == el ]] && bfd=ecoff-littlemips
  read -r size vma off < <(mips-linux-gnu-objdump -b $bfd -h $order.o | awk '$2 == ".data" { print $3, $4, $6 }')
  mips-linux-gnu-objdump -b $bfd -r -j .data $order.o 2>/dev/null > rel.txt
  python3 - "$order" "$((16#$vma))" "$((16#$off))" rel.txt $order.o <<'EOF_PY' || fail "$order: .data or its relocations differ"
import sys
order, vma, off = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rel = [l.split() for l in open(sys.argv[4]) if l[:1] in '0123456789abcdef' and len(l.split()) == 3]
# Offsets in the section; a local relocation names the section.
words = [(int(a, 16), v.split('-')[0].split('+')[0]) for a, t, v in rel if t == 'REFWORD']
want = [(4 + 4 * i, '.data') for i in range(3000)] + [(12004 + 4 * i, 'e') for i in range(1030)]
if words[:4030] != want:
    print('relocations:', words[:3], len(words)); sys.exit(1)
halves = [int(a, 16) for a, t, v in rel if t == 'REFHALF']
if halves != [16124 + 2 * i for i in range(4000)]:
    print('halves:', halves[:3], len(halves)); sys.exit(1)
data = open(sys.argv[5], 'rb').read()[off:off + 16124]
e = 'big' if order == 'eb' else 'little'
if data != (1).to_bytes(4, e) + (5 + vma).to_bytes(4, e) * 3000 + (5).to_bytes(4, e) * 1030:
    sys.exit(1)
EOF_PY
done

((failures == 0)) && echo "all passed"
((failures == 0))
