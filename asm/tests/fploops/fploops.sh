#!/usr/bin/env bash
# Floating-point do-while loops written as ucode (fploops.u), compiled by
# palvin once per level and byte order and assembled by ostrel with each set
# of options from the same binasm file; every program runs under qemu through
# binasm_run.sh's ostrel path and prints what the host build of the driver
# prints (each loop over 1, 2, 3, 10 and 1000 elements), and the MIPS I
# objects pass the hazard checker there.  At the levels that pipeline (-O2
# and above) the big-endian binasm is also assembled with -swpdbg 1: the
# loops whose multiply feeds the add a cycle later than the MIPS I model
# allows (ddot, fdot, daxpy, saxpy, sqdiff: their procedures' lines 30..70)
# are reported pipelinable, at least one procedure's object code is a
# prolog ending in a beq past the kernel, the kernel closed by a backward
# bne, and the epilog at the beq's target; with -noswpipe or -nosymregs
# nothing is found and no beq is written.
#
#   fploops.sh [LEVELS [VARIANTS]]
#     LEVELS   palvin and ostrel levels, default "2 3"
#     VARIANTS ','-separated ostrel option sets (an empty entry is the
#              default), default ",-noswpipe -nosymregs -mips2"
#   FPLOOPS_ENDIANS  the byte orders (default "EB EL")
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
srcdir=${MIPS_SRC_DIR:?}
here=$srcdir/asm/tests/fploops
run=$srcdir/testsupport/binasm/binasm_run.sh
ostrel=$bin/asm/ostrel
levels=${1:-2 3}
IFS=',' read -ra variants <<< "${2-,-noswpipe -nosymregs -mips2}"
[[ ${2-x} == *, || ${#variants[@]} -eq 0 ]] && variants+=("")
export BINASM_ASSEMBLER=ostrel
pass=0
fail=0
failed() {
  echo "FAIL: $*"
  fail=$((fail + 1))
}
find . -mindepth 1 -delete

cp "$here/fploops_driver.c" "$here/fploops_ref.c" "$srcdir/codegen/tests/calls_fixtures/guard.h" .
# No fused multiply-add on the host: MIPS rounds the product first.
if ! { "$bin/testsupport/ucode/ucasm" "$here/fploops.u" fploops.F &&
       "$bin/testsupport/symtab/mksymt" "$here/fploops.sym" fploops.T &&
       gcc -ffp-contract=off -o host fploops_driver.c && ./host > expected.txt; }; then
  echo "FAIL: fixtures"
  exit 1
fi
# The driver compiled once per byte order, linked with every object.
for endian in ${FPLOOPS_ENDIANS:-EB EL}; do
  tools=mips-linux-gnu
  [[ $endian == EL ]] && tools=mipsel-linux-gnu
  "$tools-gcc" -O1 -G 0 -mno-abicalls -fno-pic -mfp32 -c fploops_driver.c -o "driver$endian.o" ||
    { echo "FAIL: driver ($endian)"; exit 1; }
done

# "procedure kernel-start..kernel-end epilog" for each pipelined loop of an
# object: a beq forward to just past a backward bne and its slot, whose
# target (the kernel) follows the beq's slot.
pipelined_loops() {  # object
  mips-linux-gnu-objdump -d -b ecoff-bigmips -m mips:3000 "$1" | awk '
    function hex(s,  v, i) {
      v = 0
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    /^[0-9a-f]+ <.*>:$/ { proc = substr($2, 2, length($2) - 3) }
    $3 == "beq" || $3 == "bne" {
      a = hex(substr($1, 1, length($1) - 1))
      n = split($4, f, ","); t = hex(f[n])
      if ($3 == "beq" && t > a) { beq[a] = t; owner[a] = proc }
      if ($3 == "bne" && t <= a) { bne[a] = t }
    }
    END {
      for (a in beq) for (b in bne)
        if (beq[a] == b + 8 && bne[b] >= a + 8)
          printf "%s %x..%x %x\n", owner[a], bne[b], b + 4, beq[a]
    }' | sort
}

for level in $levels; do
  for endian in ${FPLOOPS_ENDIANS:-EB EL}; do
    flags=()
    [[ $endian == EL ]] && flags=(-EL)
    g=O$level$endian.G
    if ! "$bin/codegen/palvin" "${flags[@]}" -O"$level" -o "$g" fploops.F > "$g.log" 2>&1; then
      failed "palvin -O$level ($endian): $(cat "$g.log")"
      continue
    fi
    for v in "${variants[@]}"; do
      what="-O$level $v ($endian)"
      work=w$level$endian${v// /}
      if OSTREL_OPTIONS=$v "$run" "${flags[@]}" -k "$work" "$g" fploops.T "driver$endian.o" expected.txt \
           > "$work.log" 2>&1; then
        pass=$((pass + 1))
      else
        failed "$what"
        tail -20 "$work.log"
      fi
    done
    [[ $endian == EB && $level -ge 2 ]] || continue
    "$ostrel" -O"$level" -swpdbg 1 -t fploops.T -o "swp$level.o" "$g" > "swp$level.txt" 2>&1 ||
      failed "ostrel -O$level -swpdbg 1: $(cat "swp$level.txt")"
    for line in 30 40 50 60 70; do
      grep -qx " FOUND SOFTWARE PIPELINABLE LOOP, line $line" "swp$level.txt" ||
        failed "-O$level: the loop of line $line is not reported pipelinable"
    done
    pipelined_loops "swp$level.o" > "swp$level.loops"
    echo "-O$level pipelined (procedure kernel epilog):"
    cat "swp$level.loops"
    [[ -s swp$level.loops ]] || failed "-O$level: no prolog, kernel and epilog in the object"
    # Without symbolic registers the first schedule is kept, so nothing is
    # pipelined either.
    for off in -noswpipe -nosymregs; do
      p=plain$level$off
      "$ostrel" -O"$level" $off -swpdbg 1 -t fploops.T -o "$p.o" "$g" > "$p.txt" 2>&1 ||
        failed "ostrel -O$level $off: $(cat "$p.txt")"
      grep -q FOUND "$p.txt" && failed "-O$level $off: a loop is reported pipelinable"
      mips-linux-gnu-objdump -d -b ecoff-bigmips -m mips:3000 "$p.o" | grep -q $'\tbeq\t' &&
        failed "-O$level $off: the object holds a beq"
    done
  done
done
echo "$pass runs passed, $fail failures"
((fail == 0))
