#!/bin/bash
# ostrel's memory macros run under qemu-mips and qemu-mipsel: fixtures/mem.txt
# (unaligned, doubleword and floating-point loads and stores, li.s and li.d)
# assembled with the pools (-G 8) and without (-G 0, -nopool), for MIPS I
# and II, and with -align8 (every access through a pointer expanded for any
# byte address); the driver prints what its host build prints, and the
# MIPS I objects pass the hazard checker.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
src=${MIPS_SRC_DIR:?}
fix=$src/asm/tests/fixtures
run=$src/testsupport/binasm/binasm_run.sh
failures=0
find . -mindepth 1 -delete
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
"$bin/testsupport/binasm/txt2binasm" "$fix/mem.txt" mem.G || fail txt2binasm
"$bin/testsupport/symtab/mksymt" "$fix/mem.sym" mem.T || fail mksymt
for d in mem mem8; do
  gcc -o "host_$d" "$fix/${d}_driver.c" "$fix/mem_ref.c" && "./host_$d" > "$d.expected" || fail "host $d"
done
configs=("-G 8" "-G 0 -mips2" "-nopool" "-G 8 -mips2" "-align8")
for endian in EB EL; do
  flags=() bfd=ecoff-bigmips
  [[ $endian == EL ]] && flags=(-EL) bfd=ecoff-littlemips
  for c in "${configs[@]}"; do
    name=o${c// /}$endian
    driver=mem
    [[ $c == -align8 ]] && driver=mem8
    # shellcheck disable=SC2086
    "$bin/asm/ostrel" "${flags[@]}" $c -t mem.T -o "$name.o" mem.G 2> "$name.err" || fail "ostrel $c $endian: $(cat "$name.err")"
    # The denormal single of the table is reported by the literal writer,
    # and -align8 warns about the floating-point accesses it expands; nothing
    # else may be said.
    grep -v -e 'Floating exception in conversion to binary' -e 'Cannot do floating-point load on unaligned data' \
      "$name.err" | grep . && fail "ostrel $c $endian said more"
    if [[ $c != *mips2* ]]; then
      obj=$name.o
      if [[ $endian == EL ]]; then
        "$bin/testsupport/ecoffel/ecoffel" "$name.o" "${name}le.o" || fail ecoffel
        obj=${name}le.o
      fi
      "$bin/testsupport/hazards/hazcheck" "$obj" "-b $bfd -m mips:3000" || fail "hazards $c $endian"
    fi
    "$run" "${flags[@]}" -k "$name" "$name.o" "$fix/${driver}_driver.c" "$driver.expected" > "$name.log" 2>&1 ||
      fail "run $c $endian: $(cat "$name.log")"
  done
done
((failures == 0)) && echo "all passed"
((failures == 0))
