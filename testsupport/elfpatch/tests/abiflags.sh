# elfpatch add-abiflags: a GNU-linked program taken to MIPS COFF and back to
# ELF has no ABI flags, and qemu then runs its doubles wrongly; with the
# record added it prints what the program prints.
set -u
elfpatch=$1
fx=$MIPS_BIN_DIR/fixtures
fail=0
objcopy -I ecoff-bigmips -O elf32-tradbigmips "$fx/static.coff" p.elf || exit 1
chmod +x p.elf
before=$(qemu-mips ./p.elf)
if [ "$before" = "fixture ok" ]; then
  echo "FAIL: the converted program printed without ABI flags (is the test still needed?)"
  fail=1
fi
"$elfpatch" p.elf add-abiflags || exit 1
mips-linux-gnu-readelf -l p.elf > ph.txt
if ! grep -Eq 'ABIFLAGS +0x[0-9a-f]+ 0x00000000 0x00000000 0x00018 0x00018 R +0x8' ph.txt; then
  echo "FAIL: no ABI-flags header"; cat ph.txt; fail=1
fi
if [ "$(grep -c LOAD ph.txt)" != 1 ]; then echo "FAIL: expected one load segment left"; fail=1; fi
# The record: version 0, MIPS I, 32-bit registers, FP ABI double (1).
off=$(grep ABIFLAGS ph.txt | awk '{print $2}')
rec=$(od -An -tx1 -j $((off)) -N 8 p.elf | tr -d ' \n')
if [ "$rec" != "0000010001010001" ]; then echo "FAIL: record $rec"; fail=1; fi
after=$(qemu-mips ./p.elf)
if [ "$after" != "fixture ok" ]; then echo "FAIL: printed '$after'"; fail=1; fi
# A second patch is refused.
if "$elfpatch" p.elf add-abiflags 2> err.txt; then echo "FAIL: patched twice"; fail=1; fi
grep -q "has ABI flags already" err.txt || { echo "FAIL: message"; cat err.txt; fail=1; }
[ $fail = 0 ] && echo "1 passed, 0 failed"
exit $fail
