#!/usr/bin/env bash
# kestin against GNU objdump on the text of objects and programs built from
# insns.c at -O0 and -O2 for MIPS I to IV, big- and little-endian.
#
# Normalisation: objdump names a branch or jump target after the nearest
# symbol ("c8 <classify+0x88>") and prints a bare target as "0x48d4";
# kestin names a target only after a relocation's external symbol or a
# procedure that starts there ("c8 <classify>").  Both are compared with the
# "<...>" part dropped and the target as "0x..."; addresses, words,
# mnemonics and every other operand are compared as printed.
#
# usage: objdump_compare.sh KESTIN SOURCE_DIR
set -u
KESTIN=$1
SRC=$2/insns.c
passed=0
failed=0

for tool in mips-linux-gnu-gcc mipsel-linux-gnu-gcc mips-linux-gnu-objdump; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (scripts/setup.sh installs it)"
    echo "0 passed, 1 failed"
    exit 1
  fi
done

# One listing line per instruction: "address word text", targets normalised.
normalise() { sed -E 's/([0-9a-f]+) <[^>]*>/0x\1/g'; }
from_kestin() {
  "$KESTIN" "$1" | awk -F'\t' '/^  (\[[^]]*\] )?0x[0-9a-f]+:\t/ {
      a = $1; sub(/^.*0x/, "", a); sub(/:$/, "", a);
      t = $3; for (i = 4; i <= NF; i++) t = t "\t" $i;
      print a " " $2 " " t }' | normalise
}
from_objdump() {
  mips-linux-gnu-objdump -d -z -j .text "$1" | awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ \t/ {
      a = $1; sub(/^ */, "", a); sub(/:$/, "", a);
      w = $2; sub(/ $/, "", w);
      t = $3; for (i = 4; i <= NF; i++) t = t "\t" $i;
      print a " " w " " t }' | normalise
}

check() {
  local file=$1
  from_kestin "$file" > "$file.kestin"
  from_objdump "$file" > "$file.objdump"
  local n
  n=$(wc -l < "$file.objdump")
  if [ "$n" -lt 50 ]; then
    echo "FAIL $file: objdump listed only $n instructions"
    failed=$((failed + 1))
  elif ! diff -u "$file.objdump" "$file.kestin" > "$file.diff"; then
    echo "FAIL $file: kestin differs from objdump"
    head -20 "$file.diff"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

for isa in 1 2 3 4; do
  fp=""
  [ $isa = 1 ] && fp=-mfp32
  for opt in 0 2; do
    for cc in mips-linux-gnu-gcc mipsel-linux-gnu-gcc; do
      tag=$isa.$opt.${cc%%-*}
      flags="-march=mips$isa $fp -O$opt -fno-math-errno"
      # Relocatable objects as the compiler makes them (position independent).
      if $cc $flags -c "$SRC" -o "obj$tag.o"; then
        check "obj$tag.o"
      else
        echo "FAIL compiling obj$tag.o"; failed=$((failed + 1))
      fi
      # Statically linked programs of the same code.
      if $cc $flags -mno-abicalls -fno-pic -nostdlib -static -Wl,-e,main \
          -Wl,--unresolved-symbols=ignore-all "$SRC" -lgcc -o "exe$tag"; then
        check "exe$tag"
      else
        echo "FAIL linking exe$tag"; failed=$((failed + 1))
      fi
    done
  done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
