#!/usr/bin/env bash
# The whole-program suite: each program of this folder (NAME.u, its symbol
# table NAME.sym, its driver NAME_driver.c and the same procedures in C,
# NAME_ref.c) is compiled by palvin at every optimisation level, with label
# optimisation (the default), without it (-g1) and with cross jumping
# (-L), for both byte orders; each result runs under qemu and must print
# what the driver prints on the host, where it calls the C procedures.
#
#   programs.sh NAME...   (default: every program of the folder)
#
# Settings: PROGRAMS_DIR, another folder of programs laid out the same way;
# PALVIN_OPTIONS, the palvin option sets to run, separated by ',' (default
# every level with each variant); UCODE_PREPASS (see testsupport/ucode/
# prepass.sh), a program every ucode file passes through first;
# PROGRAMS_ENDIANS, the byte orders to run (default "EB EL").
set -uo pipefail
dir=${PROGRAMS_DIR:-${MIPS_SRC_DIR:?}/codegen/tests/programs}
guard=${MIPS_SRC_DIR}/codegen/tests/calls_fixtures/guard.h
bin=${MIPS_BIN_DIR:?}
run=${MIPS_SRC_DIR}/testsupport/binasm/binasm_run.sh
# shellcheck source=../../../testsupport/ucode/prepass.sh
source "${MIPS_SRC_DIR}/testsupport/ucode/prepass.sh"
option_sets=()
if [[ -n ${PALVIN_OPTIONS:-} ]]; then
  IFS=',' read -ra option_sets <<< "$PALVIN_OPTIONS"
else
  for level in 0 1 2 3 4; do
    for variant in "" -g1 -L; do option_sets+=("-O$level $variant"); done
  done
fi
top=$PWD
pass=0
fail=0

names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for u in "$dir"/*.u; do names+=("$(basename "$u" .u)"); done
fi

for name in "${names[@]}"; do
  work=$top/$name
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || exit 1
  cp "$dir/${name}_driver.c" "$dir/${name}_ref.c" "$guard" .
  if ! { "$bin/testsupport/ucode/ucasm" "$dir/$name.u" "$name.F" && ucode_prepass "$name.F" &&
         "$bin/testsupport/symtab/mksymt" "$dir/$name.sym" "$name.T" &&
         gcc -o host "${name}_driver.c" && ./host > expected.txt; }; then
    echo "FAIL $name: fixtures"
    fail=$((fail + 1))
    continue
  fi
  for endian in ${PROGRAMS_ENDIANS:-EB EL}; do
    flags=()
    [[ $endian == EL ]] && flags=(-EL)
    for options in "${option_sets[@]}"; do
      what="$name $options ($endian)"
      out=o${options// /}$endian
      # shellcheck disable=SC2086
      if "$bin/codegen/palvin" "${flags[@]}" $options -o "$out.G" "$name.F" > "$out.log" 2>&1 &&
         "$run" "${flags[@]}" -k "$out" "$out.G" "$name.T" "${name}_driver.c" expected.txt >> "$out.log" 2>&1; then
        pass=$((pass + 1))
      else
        fail=$((fail + 1))
        echo "FAIL $what"
        tail -20 "$out.log"
      fi
    done
  done
  echo "done $name"
  cd "$top" || exit 1
done
echo "$pass passed, $fail failed"
((fail == 0))
