#!/bin/bash
# palvin's declarations-only fixture through ostrel, both byte orders: the
# bytes of .data, .sdata and .rdata equal those GNU as makes from
# binasm2gas's source for the same binasm file (GNU names .rdata .rodata;
# either may pad its section to 16 bytes; the little-endian object is read
# through ecoffel's copy).
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
src=${MIPS_SRC_DIR:?}/codegen/tests/data_fixtures
failures=0
find . -mindepth 1 -delete
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
section_hex() {  # OBJECT SECTION [objdump options]
  mips-linux-gnu-objdump ${3:-} -s -j "$2" "$1" |
    awk '/^ [0-9a-f]+ / { print substr($0, length($1) + 3, 35) }' | tr -d ' \n'
}
"$bin/testsupport/ucode/ucasm" "$src/decls.u" decls.F || fail "ucasm"
"$bin/testsupport/symtab/mksymt" "$src/decls.sym" decls.T || fail "mksymt"
for endian in EB EL; do
  flags=() bfd=ecoff-bigmips cross=mips-linux-gnu-
  [[ $endian == EL ]] && flags=(-EL) bfd=ecoff-littlemips cross=mipsel-linux-gnu-
  "$bin/codegen/palvin" "${flags[@]}" -o "d$endian.G" decls.F > /dev/null 2>&1 || fail "palvin $endian"
  cp decls.T "d$endian.T"
  err=$("$bin/asm/ostrel" "${flags[@]}" -O2 -o "d$endian.o" "d$endian.G" 2>&1) || fail "ostrel $endian: $err"
  obj=d$endian.o
  if [[ $endian == EL ]]; then
    "$bin/testsupport/ecoffel/ecoffel" dEL.o dELle.o || fail ecoffel
    obj=dELle.o
  fi
  "$bin/testsupport/binasm/binasm2gas" "${flags[@]}" "d$endian.G" decls.T > "d$endian.s" || fail "binasm2gas $endian"
  "${cross}as" -mips2 -G 0 -o "g$endian.o" "d$endian.s" || fail "as $endian"
  for s in .data .sdata .rdata; do
    g=$s
    [[ $s == .rdata ]] && g=.rodata
    section_hex "$obj" $s "-b $bfd" > ours.hex
    section_hex "g$endian.o" $g > theirs.hex
    no=$(stat -c %s ours.hex) nt=$(stat -c %s theirs.hex)
    [[ $no -gt 0 ]] || fail "$endian $s: empty"
    n=$((no < nt ? no : nt)) longer=ours.hex
    ((nt > no)) && longer=theirs.hex
    # The same bytes, then at most 15 bytes of zeros padding the longer one.
    cmp -s -n "$n" ours.hex theirs.hex &&
      [[ -z $(tail -c +$((n + 1)) "$longer" | tr -d '0') && $(( (no > nt ? no - nt : nt - no) )) -lt 32 ]] ||
      fail "$endian $s differs"
  done
done
((failures == 0)) && echo "all passed"
((failures == 0))
