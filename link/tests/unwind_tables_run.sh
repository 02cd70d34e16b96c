#!/bin/bash
# The frame descriptions of converted procedures, in both byte orders:
#  - a procedure that ends with a landing pad whose `jal _Unwind_Resume` has
#    a word in its delay slot, which the conversion moves before the call:
#    the FDE covers the call (a C++ exception caught; pthread_exit runs
#    every cleanup), as GNU ld's link of the same objects shows;
#  - an FDE whose LSDA pointer is 0 (no LSDA) stays without one, in a
#    shared object and a program, as readelf reads the output;
#  - a relocation of an LSDA pointer outside .eh_frame refused by every
#    kind of link, naming the object, the section and the offset;
# and fdecheck over every output (GNU ld's programs too, for the checker).
set -u
telmar=$1 fdecheck=$2 fx=$3
fail=0
bad() { echo "FAIL $*"; fail=1; }
F="-march=mips1 -mfp32 -mno-abicalls -fno-pic"

check_tables() {  # tag, file
  "$fdecheck" --require "$2" > fde.txt 2>&1 || { bad "$1: fdecheck"; cat fde.txt; }
}

for order in eb el; do
  if [ $order = eb ]; then p=mips-linux-gnu q=qemu-mips r=/usr/mips-linux-gnu
  else p=mipsel-linux-gnu q=qemu-mipsel r=/usr/mipsel-linux-gnu; fi
  $p-gcc $F -c "$fx/cxxstart.S" -o start.o && $p-g++ -O2 $F -c "$fx/ends_early.cpp" -o ee.o &&
    $p-gcc -O2 -fno-toplevel-reorder -fexceptions $F -c "$fx/ends_early_exit.c" -o eex.o || exit 1
  # The landing pad's call is the last word of .text in both objects (the
  # case's premise: check it, or the test shows nothing).
  for o in ee.o eex.o; do
    last=$($p-objdump -d -j .text $o | grep -E '^ +[0-9a-f]+:' | tail -2 | head -1)
    [[ $last == *jal* ]] || bad "$order $o: .text no longer ends with a call and its delay slot ($last)"
  done
  for c in "ee.o $r/lib/libstdc++.so.6 $r/lib/libm.so.6 $r/lib/libc.so.6 $r/lib/libgcc_s.so.1" \
           "eex.o $r/lib/libc.so.6 $r/lib/libgcc_s.so.1"; do
    set -- $c
    obj=$1
    shift
    tag="$order $obj"
    $p-g++ -no-pie -pthread $obj -o gnu.exe 2> /dev/null || exit 1
    want=$($q -L $r ./gnu.exe 2>&1)
    check_tables "$tag GNU ld" gnu.exe
    rm -f tel.exe
    "$telmar" -elf -I /lib/ld.so.1 -e __start -o tel.exe start.o $obj "$@" > link.txt 2>&1 || { bad "$tag: telmar status $?"; cat link.txt; continue; }
    got=$(timeout 20 $q -L $r ./tel.exe 2>&1)
    [ "$got" = "$want" ] || bad "$tag: GNU ld's program prints '$want', telmar's '$got'"
    check_tables "$tag" tel.exe
  done

  # No LSDA: the FDE of f keeps none.  readelf names the CIE each FDE uses;
  # that CIE has no 'L', or its LSDA pointer is absolute and the FDE's 0.
  printf 'int g;\nvoid ext(int *p) { g += *p; }\n' > ext.c
  $p-gcc $F -c "$fx/lsda0.s" -o lsda0.o && $p-gcc -O1 $F -c ext.c -o ext.o || exit 1
  for kind in shared program; do
    tag="$order no LSDA, $kind"
    rm -f lsda0.out
    if [ $kind = shared ]; then "$telmar" -elf -shared -o lsda0.out lsda0.o > link.txt 2>&1
    else "$telmar" -elf -I /lib/ld.so.1 -e f -o lsda0.out lsda0.o ext.o $r/lib/libgcc_s.so.1 $r/lib/libc.so.6 > link.txt 2>&1; fi
    [ -s lsda0.out ] || { bad "$tag: telmar status $?"; cat link.txt; continue; }
    check_tables "$tag" lsda0.out
    $p-readelf --debug-dump=frames lsda0.out > frames.txt
    python3 - frames.txt "$tag" << 'PY' || fail=1
import re, sys
text = open(sys.argv[1]).read()
cies, fdes = {}, []
for block in re.split(r'\n(?=[0-9a-f]{8} )', text):
    m = re.match(r'([0-9a-f]{8}) \S+ \S+ CIE', block)
    if m:
        aug = re.search(r'Augmentation: +"([^"]*)"', block).group(1)
        data = re.search(r'Augmentation data: +([0-9a-f ]+)', block)
        cies[m.group(1)] = (aug, data.group(1).split() if data else [])
        continue
    m = re.match(r'[0-9a-f]{8} \S+ \S+ FDE cie=([0-9a-f]{8})', block)
    if m:
        data = re.search(r'Augmentation data: +([0-9a-f ]+)', block)
        fdes.append((m.group(1), data.group(1).split() if data else []))
if not fdes:
    sys.exit(print('FAIL %s: no FDE' % sys.argv[2]) or 1)
for cie, data in fdes:
    aug, cdata = cies[cie]
    if 'L' not in aug:
        continue
    # The CIE's data holds one byte per letter after 'z', P's pointer too.
    at, enc = 0, None
    for ch in aug[1:]:
        if ch == 'P': at += 5
        elif ch == 'L': enc = cdata[at]; at += 1
        elif ch == 'R': at += 1
    if enc != '00' or any(b != '00' for b in data):
        sys.exit(print('FAIL %s: LSDA encoding %s, the FDE says %s: a pointer to itself' % (sys.argv[2], enc, data)) or 1)
PY
  done

  # A relocation of the LSDA pointer outside .eh_frame: every link refuses it.
  $p-gcc -O2 -fexceptions $F -c "$fx/lsdafx.c" -o lsdafx.o || exit 1
  off=$($p-readelf -rW lsdafx.o | awk '/Relocation section .\.rel\.eh_frame/ { on = 1; next } on && /gcc_except_table/ { print $1; exit }')
  [ -n "$off" ] || { bad "$order: no relocation of an LSDA pointer in lsdafx.o"; continue; }
  moved=$(printf '0x%x' $((0x$off + 0x26000000)))
  python3 - lsdafx.o bad.o $((0x$off)) $((0x26000000)) << 'PY' || exit 1
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
E = '<' if d[5] == 1 else '>'
shoff, = struct.unpack_from(E + 'I', d, 32)
shentsize, shnum, shstrndx = struct.unpack_from(E + 'HHH', d, 46)
S = [struct.unpack_from(E + '10I', d, shoff + k * shentsize) for k in range(shnum)]
def name(s):
    o = S[shstrndx][4] + s[0]
    return d[o:d.index(b'\0', o)].decode()
rel = [name(s) for s in S].index('.rel.eh_frame')
for k in range(S[rel][5] // 8):
    o = S[rel][4] + 8 * k
    at, = struct.unpack_from(E + 'I', d, o)
    if at == int(sys.argv[3]):
        struct.pack_into(E + 'I', d, o, at + int(sys.argv[4]))
        break
else:
    sys.exit('no entry at the offset readelf gave')
open(sys.argv[2], 'wb').write(d)
PY
  want="bad.o: the unwind table in section .eh_frame cannot be kept: a relocation at offset $moved lies outside the section"
  for kind in "-shared" "-I /lib/ld.so.1 -e with_cleanup" "-r"; do
    rm -f bad.out
    "$telmar" -elf $kind -o bad.out bad.o ext.o $([ "$kind" != -r ] && echo $r/lib/libgcc_s.so.1 $r/lib/libc.so.6) > link.txt 2>&1
    st=$?
    [ $st = 1 ] || bad "$order outside relocation, $kind: status $st"
    grep -qxF "$want" link.txt || { bad "$order outside relocation, $kind: message"; cat link.txt; }
    [ -e bad.out ] && bad "$order outside relocation, $kind: an output was left"
  done
done
[ $fail = 0 ] && echo "unwind tables right"
exit $fail
