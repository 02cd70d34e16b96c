#!/usr/bin/env bash
# Cut and corrupted binary ucode through kimber: every run ends with status
# 0 or 1 and kimber's own messages, never a sanitizer report or a crash.
set -u
src=${MIPS_SRC_DIR:?}/kimber/tests/roundtrip
kimber=${MIPS_BIN_DIR:?}/kimber/kimber
ucasm=${MIPS_BIN_DIR}/testsupport/ucode/ucasm
"$ucasm" "$src/all_opcodes.u" full.bin || exit 1
size=$(stat -c %s full.bin)
pass=0
fail=0

run() {  # description, extra kimber options...
  local what=$1
  shift
  "$kimber" "$@" in.bin > out.txt 2> err.txt
  local status=$?
  local bad=0
  if [[ $status != 0 && $status != 1 ]]; then bad=1; fi
  if grep -q -e 'Sanitizer' -e 'runtime error' err.txt; then bad=1; fi
  # Every line of standard error is one of kimber's or the library's messages.
  if grep -v -e '^kimber: Warning: ' -e '^readuinstr: ' -e '^input buffer on non-int boundry$' \
      -e '^No case matches value in case statement on page ' err.txt | grep -q .; then bad=1; fi
  if ((bad)); then
    fail=$((fail + 1))
    echo "FAIL $what (status $status)"
    head -5 err.txt
  else
    pass=$((pass + 1))
  fi
}

# Every cut at a word boundary of the first records, then every 13th word,
# and a few inside words.
for ((n = 0; n <= size; n += (n < 256 ? 4 : 52))); do
  head -c "$n" full.bin > in.bin
  run "cut at $n" -n
done
for n in 1 2 3 7 6 101 1022; do
  head -c "$n" full.bin > in.bin
  run "cut at $n"
done

# Single bytes overwritten at pseudo-random places, in both modes.
seed=12345
for ((i = 0; i < 100; i++)); do
  seed=$(((seed * 1103515245 + 12345) % 2147483648))
  pos=$((seed % size))
  seed=$(((seed * 1103515245 + 12345) % 2147483648))
  val=$((seed % 256))
  cp full.bin in.bin
  printf "$(printf '\\x%02x' "$val")" | dd of=in.bin bs=1 seek="$pos" conv=notrunc status=none
  if ((i % 2)); then run "byte $pos = $val" -n; else run "byte $pos = $val"; fi
done
echo "$pass passed, $fail failed"
((fail == 0))
