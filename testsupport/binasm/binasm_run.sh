#!/usr/bin/env bash
# binasm_run.sh: runs code the code generator wrote.  The binasm file and
# its symbol table are printed as GNU-assembler source, assembled for MIPS II
# (so the trap instructions assemble; qemu's default processor runs them),
# linked with a C test driver into a static program, run under qemu, and
# what it prints is compared with the expected output.  Test-only.
#
#   binasm_run.sh [-EL] [-x STATUS] [-k DIR] file.G file.T driver.c expected.txt
#   binasm_run.sh [-EL] [-x STATUS] [-k DIR] file.o driver.c expected.txt
#
# The second form takes an object the assembler wrote in place of the
# binasm file and its table: it is linked as it stands (its headers are
# turned little-endian first for -EL, by ecoffel, so the little-endian tools
# read it).
#
#   -EL        little-endian target: mipsel tools and qemu-mipsel
#   -x STATUS  the exit status the program must end with (default 0; a
#              program killed by signal n ends qemu with 128 + n)
#   -k DIR     where the intermediate files go (default: a new directory
#              under TMPDIR)
#
# With BINASM_ASSEMBLER=ostrel in the environment the binasm file and its
# table are assembled by ostrel (taken from OSTREL, else from MIPS_BIN_DIR/asm)
# instead, and its object is linked as in the second form; callers pass the
# setting on unchanged.  ostrel gets the optimisation level the file's
# .option O record names (so it has nothing to warn about) and then the
# options of OSTREL_OPTIONS (for instance "-G 0 -mips2"); any message it
# prints fails the run.
#
# For MIPS I (OSTREL_OPTIONS without -mips2, -mips3 or -mips4) the object's
# text must pass the hazard checker (taken from HAZCHECK, else from
# MIPS_BIN_DIR/testsupport/hazards).
#
# An object carries no floating-point ABI note, and its code keeps doubles in
# even/odd register pairs: the program is linked for 32-bit floating-point
# registers.
#
# The generated code calls with a plain jal, so the driver is compiled
# without position-independent code.  binasm2gas is taken from BINASM2GAS,
# else from MIPS_BIN_DIR/testsupport/binasm.
#
# The linker: GNU ld through gcc -static and the C library (the default), or
# with LINKER=telmar the link editor (taken from TELMAR, else from
# MIPS_BIN_DIR/link/telmar) with -elf -non_shared over the freestanding
# run-time of MIPS_BIN_DIR/minirt (its start routine and printf); the driver
# is then compiled freestanding; telmar's program carries the ABI-flags
# record by which qemu runs its doubles with 32-bit registers.
# LINKER=telmar-coff links the same way into a MIPS COFF executable, which
# binutils-multiarch's objcopy turns into ELF (dropping the symbolic tables
# it cannot carry) before testsupport/elfpatch adds the record.
set -euo pipefail
ulimit -c 0  # a program that traps leaves no core file

endian=EB
want_status=0
work=""
while [[ $# -gt 0 && $1 == -* ]]; do
  case $1 in
    -EL) endian=EL; shift ;;
    -EB) endian=EB; shift ;;
    -x) want_status=$2; shift 2 ;;
    -k) work=$2; shift 2 ;;
    *) echo "binasm_run: unknown option $1" >&2; exit 2 ;;
  esac
done
object=""
if [[ $# -eq 3 ]]; then
  object=$1 driver=$2 expected=$3
elif [[ $# -eq 4 ]]; then
  binasm=$1 symtab=$2 driver=$3 expected=$4
else
  echo "usage: binasm_run.sh [-EL] [-x STATUS] [-k DIR] (file.G file.T | file.o) driver.c expected.txt" >&2
  exit 2
fi

b2g=${BINASM2GAS:-${MIPS_BIN_DIR:?MIPS_BIN_DIR or BINASM2GAS must be set}/testsupport/binasm/binasm2gas}
if [[ $endian == EL ]]; then
  tools=mipsel-linux-gnu qemu=qemu-mipsel b2g_flags=(-EL)
else
  tools=mips-linux-gnu qemu=qemu-mips b2g_flags=()
fi
if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/binasm_run.XXXXXX")
fi
mkdir -p "$work"

linker=${LINKER:-gnu}
case $linker in
  gnu | telmar | telmar-coff) ;;
  *) echo "binasm_run: unknown linker $linker" >&2; exit 2 ;;
esac

# The driver and an object through telmar into "$work/prog".
telmar_link() {  # object
  local rt=${MIPS_BIN_DIR:?MIPS_BIN_DIR must be set}/minirt s=""
  [[ $endian == EL ]] && s=_le
  "$tools-gcc" -O1 -G 0 -mno-abicalls -fno-pic -march=mips2 -mfp32 -ffreestanding -fcommon \
    -fno-reorder-functions -fno-merge-constants -Wa,-mdebug -c "$driver" -o "$work/driver.o"
  local format=-elf out=$work/prog
  [[ $linker == telmar-coff ]] && format="" out=$work/prog.coff
  "${TELMAR:-$MIPS_BIN_DIR/link/telmar}" $format -non_shared -e __start -o "$out" \
    "$rt/start$s.o" "$work/driver.o" "$1" "$rt/minirt$s.o" > "$work/telmar.out" 2>&1 || {
    echo "binasm_run: telmar failed" >&2
    cat "$work/telmar.out" >&2
    exit 1
  }
  if [[ -s $work/telmar.out ]]; then
    echo "binasm_run: telmar said:" >&2
    cat "$work/telmar.out" >&2
    exit 1
  fi
  if [[ $linker == telmar-coff ]]; then
    local from=ecoff-bigmips to=elf32-tradbigmips
    [[ $endian == EL ]] && from=ecoff-littlemips to=elf32-tradlittlemips
    objcopy --strip-debug -I $from -O $to "$out" "$work/prog"
  fi
  if [[ $linker == telmar-coff ]]; then
    "${ELFPATCH:-$MIPS_BIN_DIR/testsupport/elfpatch/elfpatch}" "$work/prog" add-abiflags
  elif ! mips-linux-gnu-readelf -l "$work/prog" | grep -q " ABIFLAGS "; then
    echo "binasm_run: telmar wrote no ABI flags" >&2
    exit 1
  fi
}

build() {  # source -> program
  if [[ $linker == telmar* ]]; then
    "$tools-as" -mips2 -G 0 -mdebug "$work/code.s" -o "$work/code.o"
    telmar_link "$work/code.o"
    return
  fi
  "$tools-as" -mips2 -G 0 "$work/code.s" -o "$work/code.o"
  "$tools-gcc" -static -mno-abicalls -fno-pic "$driver" "$work/code.o" -o "$work/prog" \
    2> >(grep -v 'linking abicalls files with non-abicalls files' >&2)
}

if [[ -z $object && ${BINASM_ASSEMBLER:-gas} == ostrel ]]; then
  el=()
  [[ $endian == EL ]] && el=(-EL)
  level=$("$b2g" "${b2g_flags[@]}" "$binasm" "$symtab" | awk -F'\tO' '/^\t\.option\tO/ && !seen { print "-O" $2; seen = 1 }')
  # shellcheck disable=SC2086
  "${OSTREL:-${MIPS_BIN_DIR:?MIPS_BIN_DIR or OSTREL must be set}/asm/ostrel}" "${el[@]}" $level \
    ${OSTREL_OPTIONS:-} -t "$symtab" -o "$work/ostrel.o" "$binasm" 2> "$work/ostrel.err"
  if [[ -s $work/ostrel.err ]]; then
    echo "binasm_run: ostrel said:" >&2
    cat "$work/ostrel.err" >&2
    exit 1
  fi
  object=$work/ostrel.o
  mips1=yes
  [[ " ${OSTREL_OPTIONS:-} " == *" -mips"[234]" "* ]] && mips1=no
fi

if [[ -n $object ]]; then
  if [[ $endian == EL ]]; then
    "${ECOFFEL:-${MIPS_BIN_DIR:?MIPS_BIN_DIR or ECOFFEL must be set}/testsupport/ecoffel/ecoffel}" \
      "$object" "$work/code.o"
  else
    cp "$object" "$work/code.o"
  fi
  if [[ ${mips1:-no} == yes ]]; then
    bfd=ecoff-bigmips
    [[ $endian == EL ]] && bfd=ecoff-littlemips
    "${HAZCHECK:-${MIPS_BIN_DIR:?MIPS_BIN_DIR or HAZCHECK must be set}/testsupport/hazards/hazcheck}" \
      "$work/code.o" "-b $bfd -m mips:3000"
  fi
  if [[ $linker == telmar* ]]; then
    # telmar reads the assembler's object in its own byte order.
    telmar_link "$object"
  else
    "$tools-gcc" -static -mno-abicalls -fno-pic -G 0 -mfp32 "$driver" "$work/code.o" -o "$work/prog" \
      2> >(grep -v 'linking abicalls files with non-abicalls files' >&2)
  fi
else
"$b2g" "${b2g_flags[@]}" "$binasm" "$symtab" > "$work/code.s"
build
fi

# Halfwords after .shift_addr hold addresses shifted right by one, which no
# relocation expresses: take the addresses from the first link and print
# again with them (the layout does not change, only the halfwords' values).
if [[ -z $object ]] && grep -q '^#@shift ' "$work/code.s"; then
  shifts=()
  while read -r _ k name offset; do
    addr=$("$tools-nm" "$work/prog" | awk -v n="$name" '$3 == n && !found { print $1; found = 1 }')
    if [[ -z $addr ]]; then
      echo "binasm_run: no address for $name" >&2
      exit 1
    fi
    shifts+=(-s "$k=$(( 0x$addr + offset ))")
  done < <(grep '^#@shift ' "$work/code.s")
  "$b2g" "${b2g_flags[@]}" "${shifts[@]}" "$binasm" "$symtab" > "$work/code.s"
  build
fi

set +e
"$qemu" "$work/prog" > "$work/actual.txt"
status=$?
set -e
if [[ $status -ne $want_status ]]; then
  echo "binasm_run: the program ended with status $status, expected $want_status" >&2
  cat "$work/actual.txt" >&2
  exit 1
fi
if ! diff -u "$expected" "$work/actual.txt"; then
  echo "binasm_run: the output differs from $expected" >&2
  exit 1
fi
if [[ $linker == gnu ]]; then echo "binasm_run: ok ($endian)"; else echo "binasm_run: ok ($endian, $linker)"; fi
