#!/bin/bash
# Objects that ostrel writes (literal pools from li.d and li.s, gp tables
# from .sdata) merge in telmar's first pass without a message, in both byte
# orders, and the layout sizes the output pools from the merged entries.
# The pools, as ostrel pads them to 16 bytes:
#   a.o .lit8: 1.5 2.5              .lit4: 0.1f 0 0 0
#   b.o .lit8: 2.5 0.3 1.5 0.0      .lit4: 0.1f 0.2f 0 0
# merged .lit8: 1.5 2.5 0.3 0.0 = 32 bytes (0x30 unmerged);
# merged .lit4: 0.1f 0 0.2f = 12 bytes, 0x10 after rounding (0x20 unmerged).
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
ostrel=$bin/asm/ostrel
txt=$bin/testsupport/binasm/txt2binasm
telmar=$bin/link/telmar
failures=0
find . -mindepth 1 -delete

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$txt" /dev/stdin a.G <<'EOF' || fail "txt2binasm a"
.asm0
sym @1 "f"
sym @2 "ga"
.sdata
.globl @2
label @2
.word #5 #1
.text
.globl @1
.ent @1
label @1
li.d fri $f0 "1.5"
li.d fri $f2 "2.5"
li.s fri $f4 "0.1"
j fr $31
.end @1
EOF
"$txt" /dev/stdin b.G <<'EOF' || fail "txt2binasm b"
.asm0
sym @1 "g"
sym @2 "gb"
.sdata
.globl @2
label @2
.word #6 #1
.word #7 #1
.text
.globl @1
.ent @1
label @1
li.d fri $f0 "2.5"
li.d fri $f8 "0.3"
li.d fri $f2 "1.5"
li.s fri $f4 "0.1"
li.s fri $f6 "0.2"
j fr $31
.end @1
EOF

for endian in EB EL; do
  flags=() bfd=ecoff-bigmips objdump=mips-linux-gnu-objdump
  [[ $endian == EL ]] && flags=(-EL) bfd=ecoff-littlemips objdump=mipsel-linux-gnu-objdump
  for o in a b; do
    "$ostrel" "${flags[@]}" -o "$o$endian.o" "$o.G" 2> "$o.err" || fail "ostrel $o $endian: $(cat "$o.err")"
    [[ -s $o.err ]] && fail "ostrel $o $endian said: $(cat "$o.err")"
  done
  # The inputs really carry the pools this test is about (ostrel's -EL
  # objects keep big-endian headers, which objdump does not read).
  [[ $endian == EB ]] && ! "$objdump" -b "$bfd" -h "b$endian.o" | grep -qE '^ +[0-9]+ \.lit8 +00000020 ' &&
    fail "b.o has no 32-byte .lit8"
  # gp-relative literals need the link's _gp, which a start routine would name.
  "$telmar" -non_shared "${flags[@]}" -u _gp -e f -o "out$endian" "a$endian.o" "b$endian.o" > link.out 2> link.err ||
    fail "telmar $endian: status $?: $(cat link.err)"
  [[ -s link.err || -s link.out ]] && fail "telmar $endian said: $(cat link.out link.err)"
  heads=$("$objdump" -b "$bfd" -h "out$endian")
  grep -qE '^ +[0-9]+ \.lit8 +00000020 ' <<< "$heads" || fail "merged .lit8 $endian: $heads"
  grep -qE '^ +[0-9]+ \.lit4 +00000010 ' <<< "$heads" || fail "merged .lit4 $endian: $heads"
done

((failures == 0)) && echo "all passed"
((failures == 0))
