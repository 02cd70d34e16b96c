#!/usr/bin/env bash
# Whole programs through loopopt: each program (NAME.u, its symbol table
# NAME.sym, its driver NAME_driver.c and the same procedures in C,
# NAME_ref.c) is assembled, passed through loopopt, compiled by palvin at
# -O0 and -O2 for both byte orders and run under qemu; it must print what
# the driver prints on the host, where it calls the C procedures.
#
#   programs.sh DIR NAME...   (default: every program of DIR)
set -uo pipefail
dir=${1:?}
shift
guard=${MIPS_SRC_DIR:?}/codegen/tests/calls_fixtures/guard.h
bin=${MIPS_BIN_DIR:?}
run=${MIPS_SRC_DIR}/testsupport/binasm/binasm_run.sh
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
  if ! { "$bin/testsupport/ucode/ucasm" "$dir/$name.u" "$name.F" &&
         "$bin/testsupport/symtab/mksymt" "$dir/$name.sym" "$name.T" &&
         gcc -o host "${name}_driver.c" && ./host > expected.txt; }; then
    echo "FAIL $name: fixtures"
    fail=$((fail + 1))
    continue
  fi
  if ! "$bin/loopopt/loopopt" "$name.F" "$name.L.F" > loopopt.log; then
    echo "FAIL $name: loopopt"
    cat loopopt.log
    fail=$((fail + 1))
    continue
  fi
  for endian in EB EL; do
    flags=()
    [[ $endian == EL ]] && flags=(-EL)
    for level in 0 2; do
      out=O$level$endian
      if "$bin/codegen/palvin" "${flags[@]}" -O$level -t "$name.T" -o "$out.G" "$name.L.F" > "$out.log" 2>&1 &&
         "$run" "${flags[@]}" -k "$out" "$out.G" "$name.T" "${name}_driver.c" expected.txt >> "$out.log" 2>&1; then
        pass=$((pass + 1))
      else
        fail=$((fail + 1))
        echo "FAIL $name -O$level ($endian)"
        tail -20 "$out.log"
      fi
    done
  done
  cd "$top" || exit 1
done
echo "$pass passed, $fail failed"
((fail == 0))
