#!/bin/bash
# Static programs linked three ways: telmar -elf -non_shared, GNU ld and
# ld.lld, from the same cross-compiled objects and the freestanding run-time,
# in both byte orders, at -O0 and -O2 with -G 0 and -G 8.  Each program runs
# under qemu; telmar's must print and exit as the other two do, with the
# ABI-flags record telmar writes (qemu would otherwise run o32 doubles with
# 64-bit registers).  The objects keep
# main in .text and constants out of mergeable sections, which telmar reads.
# CI shares the four level/-G pairs out between the byte orders; ELFRUN_ALL=1
# runs each pair in both.
set -u
telmar=$1 elfpatch=$2 src=$3
rt=$MIPS_BIN_DIR/minirt
fail=0 runs=0
for order in eb el; do
  if [ $order = eb ]; then cc="mips-linux-gnu-gcc"; gld=mips-linux-gnu-ld; q=qemu-mips; s=""
  else cc="mips-linux-gnu-gcc -EL"; gld=mipsel-linux-gnu-ld; q=qemu-mipsel; s=_le; fi
  for opt in -O0 -O2; do
    for g in -G0 -G8; do
      tag="$order $opt $g"
      if [ "${ELFRUN_ALL:-0}" != 1 ]; then
        # eb: -O0 -G0 and -O2 -G8; el: -O0 -G8 and -O2 -G0.
        [ $order = eb ] && [ "$opt$g" != -O0-G0 ] && [ "$opt$g" != -O2-G8 ] && continue
        [ $order = el ] && [ "$opt$g" != -O0-G8 ] && [ "$opt$g" != -O2-G0 ] && continue
      fi
      objs=()
      for f in prog helper; do
        $cc $opt $g -mno-abicalls -fno-pic -march=mips1 -mfp32 -ffreestanding -fcommon -fno-reorder-functions -fno-merge-constants \
          -Wa,-mdebug -c "$src/$f.c" -o $f.o || exit 1
        objs+=($f.o)
      done
      start=$rt/start$s.o lib=$rt/minirt$s.o
      $gld -e __start "$start" "${objs[@]}" "$lib" -o gnu.exe || exit 1
      ld.lld -e __start "$start" "${objs[@]}" "$lib" -o lld.exe || exit 1
      rm -f telmar.exe
      if ! "$telmar" -elf -non_shared -e __start -o telmar.exe "$start" "${objs[@]}" "$lib" > link.txt 2>&1; then
        echo "FAIL $tag: telmar"; cat link.txt; fail=1; continue
      fi
      for t in readelf objdump; do
        if [ $t = readelf ]; then cmd="mips-linux-gnu-readelf -a"; else cmd="mips-linux-gnu-objdump -x -d"; fi
        $cmd telmar.exe 2> warn.txt > /dev/null
        if [ -s warn.txt ]; then echo "FAIL $tag: $t complains"; head -5 warn.txt; fail=1; fi
      done
      mips-linux-gnu-readelf -l telmar.exe | grep -q " ABIFLAGS " || { echo "FAIL $tag: no ABI flags"; fail=1; continue; }
      $q ./gnu.exe > gnu.out; gs=$?
      $q ./lld.exe > lld.out; ls_=$?
      $q ./telmar.exe > telmar.out; ts=$?
      runs=$((runs + 1))
      if ! cmp -s gnu.out lld.out || [ $gs != $ls_ ]; then
        echo "FAIL $tag: GNU ld and ld.lld disagree"; fail=1
      fi
      if ! cmp -s gnu.out telmar.out || [ $gs != $ts ]; then
        echo "FAIL $tag: telmar's program exits $ts (GNU's $gs)"; diff gnu.out telmar.out | head -10; fail=1
      fi
    done
  done
done
[ $fail = 0 ] && echo "$runs programs agree"
exit $fail
