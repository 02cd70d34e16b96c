#!/bin/bash
# The run-time's output against the host's: one program built for the host
# and, with the run-time, for both MIPS byte orders (linked by GNU ld) and run
# under qemu; output and exit status must match.
set -u
src=$1
rt=$MIPS_BIN_DIR/minirt
fail=0
gcc -O0 -w -o host "$src" || exit 1
./host > host.out
want=$?
for order in eb el; do
  if [ $order = eb ]; then cc="mips-linux-gnu-gcc"; ld=mips-linux-gnu-ld; q=qemu-mips; s=""
  else cc="mips-linux-gnu-gcc -EL"; ld=mipsel-linux-gnu-ld; q=qemu-mipsel; s=_le; fi
  for opt in -O0 -O2; do
    $cc $opt -mno-abicalls -fno-pic -march=mips1 -mfp32 -ffreestanding -c "$src" -o t.o || exit 1
    $ld -e __start "$rt/start$s.o" t.o "$rt/minirt$s.o" -o t.exe || exit 1
    $q ./t.exe > mips.out
    got=$?
    if ! cmp -s host.out mips.out || [ $got != $want ]; then
      echo "FAIL $order $opt: status $got (want $want)"; diff host.out mips.out | head -20; fail=1
    fi
  done
done
exit $fail
