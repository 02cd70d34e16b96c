#!/usr/bin/env bash
# palvin's operator, branch and call fixtures through ostrel at every level,
# with the list scheduler and with the classic reorganizer (-oldreorg).
# Each program is compiled once per palvin level and byte order; the same
# binasm file is then assembled by both reorganizers at the level its
# .option record names, so ostrel has nothing to warn about.
#
#   ostrel_fixture_matrix.sh hazards LEVELS [PROGRAM...]
#     big-endian MIPS I objects at the LEVELS (like "0 1 2 3 4"), with and
#     without -oldreorg, judged by the hazard checker only (no link, no
#     qemu).
#   ostrel_fixture_matrix.sh run LEVELS VARIANTS [PROGRAM...]
#     the programs that have a driver, through binasm_run.sh on its ostrel
#     path for both byte orders: LEVELS like "0 1 2", VARIANTS a
#     ','-separated list of ostrel option sets (an empty entry is the
#     default), for instance ",-oldreorg,-mips2,-mips2 -oldreorg".  Each run
#     prints the host build's output; the MIPS I ones pass the hazard
#     checker first.
#
# PROGRAM: arith flt mem trap shapes (operators), br dw cvt chk (branches),
# calls blocks (calls and block moves), default all of them; or a program of
# the whole-program suite (codegen/tests/programs) by its name.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
srcdir=${MIPS_SRC_DIR:?}
palvin=$bin/codegen/palvin
ostrel=$bin/asm/ostrel
hazcheck=$bin/testsupport/hazards/hazcheck
ucasm=$bin/testsupport/ucode/ucasm
mksymt=$bin/testsupport/symtab/mksymt
run=$srcdir/testsupport/binasm/binasm_run.sh
source "$srcdir/testsupport/ucode/prepass.sh"
ops=$srcdir/codegen/tests/ops_fixtures
branch=$srcdir/codegen/tests/branch_fixtures
calls=$srcdir/codegen/tests/calls_fixtures
programs_dir=$srcdir/codegen/tests/programs
top=$PWD
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

mode=${1:-}
shift
variants=()
if [[ $# -lt 1 || ($mode == run && $# -lt 2) || ($mode != run && $mode != hazards) ]]; then
  echo "usage: ostrel_fixture_matrix.sh hazards LEVELS | run LEVELS VARIANTS [PROGRAM...]" >&2
  exit 2
fi
levels=$1
shift
if [[ $mode == run ]]; then
  IFS=',' read -ra variants <<< "$1,"  # the trailing comma keeps a trailing empty set
  shift
fi
programs=("$@")
[[ ${#programs[@]} -eq 0 ]] && programs=(arith flt mem trap shapes br dw cvt chk calls blocks)

dir_of() {  # program -> fixture folder
  case $1 in
    arith | flt | mem | trap | shapes) echo "$ops" ;;
    br | dw | cvt | chk) echo "$branch" ;;
    calls | blocks) echo "$calls" ;;
    *) [[ -f $programs_dir/$1.u ]] && echo "$programs_dir" ;;
  esac
}

# program endian -> name.F and name.T in the current folder, and for the
# run mode expected.txt and the driver's path in `driver`.
prepare() {
  local name=$1 endian=$2 src
  src=$(dir_of "$name") || { echo "unknown program $name" >&2; return 1; }
  case $name in
    calls)
      # The char and short parameters' offsets in their argument words.
      if [[ $endian == EB ]]; then
        sed 's/@C0@/3/g; s/@S1@/6/g; s/@C2@/11/g; s/@S3@/14/g' "$src/calls.u" > calls.u
      else
        sed 's/@C0@/0/g; s/@S1@/4/g; s/@C2@/8/g; s/@S3@/12/g' "$src/calls.u" > calls.u
      fi
      "$ucasm" calls.u calls.F && "$mksymt" "$src/calls.sym" calls.T || return 1
      driver=$src/calls_driver.c
      if [[ $mode == run ]]; then gcc -I"$src" -o host "$driver"; fi ;;
    blocks)
      "$bin/codegen/tests/calls_blockgen" . && cp "$src/guard.h" . && "$ucasm" blocks.u blocks.F &&
        "$mksymt" blocks.sym blocks.T || return 1
      driver=$PWD/blocks_driver.c
      if [[ $mode == run ]]; then gcc -o host "$driver"; fi ;;
    *)
      "$ucasm" "$src/$name.u" "$name.F" && "$mksymt" "$src/$name.sym" "$name.T" || return 1
      if [[ $mode == run ]]; then
        [[ -f $src/${name}_ref.c ]] || return 2  # no driver of its own
        driver=$src/${name}_driver.c
        if [[ $src == "$programs_dir" ]]; then  # the drivers include the guard and their procedures
          cp "$driver" "$src/${name}_ref.c" "$calls/guard.h" . && driver=$PWD/${name}_driver.c &&
            gcc -o host "$driver"
        else
          cc -std=c99 -O0 -fwrapv -ffp-contract=off -I"$src" -o host "$driver" "$src/${name}_ref.c" -lm
        fi
      fi ;;
  esac || return 1
  ucode_prepass "$name.F" || return 1
  if [[ $mode == run ]]; then ./host > expected.txt || return 1; fi
}

for name in "${programs[@]}"; do
  endians=(EB)
  [[ $mode == run ]] && endians=(EB EL)
  for endian in "${endians[@]}"; do
    work=$top/$name.$endian
    rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
    prepare "$name" "$endian"
    case $? in
      0) ;;
      2) cd "$top"; continue ;;
      *) bad "$name ($endian): fixtures"; cd "$top"; continue ;;
    esac
    el=() objects=()
    [[ $endian == EL ]] && el=(-EL)
    for level in $levels; do
      if ! "$palvin" "${el[@]}" -O"$level" -o "O$level.G" "$name.F" > "O$level.log" 2>&1 || [[ -s O$level.log ]]; then
        bad "$name -O$level ($endian): palvin"; cat "O$level.log"; continue
      fi
      if [[ $mode == hazards ]]; then
        for v in "" -oldreorg; do
          o=O$level${v:+.old}.o
          if "$ostrel" -O"$level" $v -t "$name.T" -o "$o" "O$level.G" > "$o.log" 2>&1 && [[ ! -s $o.log ]]; then
            objects+=("$o")
          else
            bad "$name -O$level $v: ostrel"; cat "$o.log"
          fi
        done
        continue
      fi
      for v in "${variants[@]}"; do
        k=O$level${v// /}
        if OSTREL_OPTIONS=$v BINASM_ASSEMBLER=ostrel "$run" "${el[@]}" -k "$k" "O$level.G" "$name.T" "$driver" \
             expected.txt > "$k.log" 2>&1; then
          ok
        else
          bad "$name -O$level $v ($endian)"; tail -20 "$k.log"
        fi
      done
    done
    if ((${#objects[@]})); then
      # One objdump run lists every object of the program.
      if "$hazcheck" -m "-b ecoff-bigmips -m mips:3000" "${objects[@]}"; then
        pass=$((pass + ${#objects[@]}))
      else
        bad "$name: hazards (above)"
      fi
    fi
    cd "$top"
  done
done
echo "$pass passed, $fail failed"
((fail == 0))
