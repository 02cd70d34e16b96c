#!/usr/bin/env bash
# Fills OUT/seeds/<harness>/ and OUT/tfiles/ from the suites and fixtures.
#   make_seeds.sh SOURCE_DIR OUT UCASM MKSYMT PALVIN FIXTURE_DIR
# A ucode or symbol description that its tools refuse is left out: some
# suites hold deliberately bad inputs.
set -uo pipefail
src=$1 out=$2 ucasm=$3 mksymt=$4 palvin=$5 fx=$6
export ASAN_OPTIONS=detect_leaks=0
rm -rf "$out/seeds" "$out/tfiles"
mkdir -p "$out/tfiles"
work=$(mktemp -d "$out/seedwork.XXXXXX")
for h in ucode palvin listing ostrel symtab obj ldfcn kestin disasm marlish linker; do mkdir -p "$out/seeds/$h"; done

# Suite ucode with a symbol description beside it; the n-th pair's .T is
# tfiles/NNN.T and the code-generator seeds start with the byte n.
n=0
while IFS= read -r u; do
  stem=${u%.u}
  [[ -f $stem.sym ]] || continue
  ((n < 64)) || break
  id=$(printf '%03d' "$n")
  w=$work/$id
  "$ucasm" "$u" "$w.F" >/dev/null 2>&1 || continue
  "$mksymt" "$stem.sym" "$out/tfiles/$id.T" >/dev/null 2>&1 || { rm -f "$out/tfiles/$id.T"; continue; }
  cp "$w.F" "$out/seeds/ucode/$id"
  cp "$out/tfiles/$id.T" "$out/seeds/symtab/$id"
  printf "\\x$(printf %02x "$n")" | cat - "$w.F" > "$out/seeds/palvin/$id"
  if "$palvin" -t "$out/tfiles/$id.T" -o "$w.G" "$w.F" >/dev/null 2>&1; then
    # Binasm seeds are the small ones: a large seed slows every mutation,
    # and libFuzzer takes the largest seed as the longest input to make.
    small=0
    (($(stat -c %s "$w.G") <= 65536)) && small=1
    ((small)) && printf "\\x$(printf %02x "$n")" | cat - "$w.G" > "$out/seeds/listing/$id"
    # ostrel: a few of them (the smoke run assembles every seed), at -O2
    # with and without debugging, and in the other byte order.
    if ((small && n % 4 == 0)); then
      for opt in 2 3; do
        printf "\\x$(printf %02x $((opt * 64 + n)))" | cat - "$w.G" > "$out/seeds/ostrel/$id.$opt"
      done
    fi
    if ((small && n % 8 == 0)) && "$palvin" -EL -t "$out/tfiles/$id.T" -o "$w.el.G" "$w.F" >/dev/null 2>&1; then
      printf "\\x$(printf %02x $((128 + n)))" | cat - "$w.el.G" > "$out/seeds/ostrel/$id.el"
    fi
  fi
  n=$((n + 1))
done < <(find "$src/codegen/tests" -name '*.u' | sort)

# Objects, executables, archives and shared objects of both byte orders.
for f in fx1.o fx1_le.o fx2.o joined_r.o static_exe static_le_exe static.coff libfx.a libfx_ecoff.a \
         libx.so dyn_exe dynpad dynpad_le; do
  [[ -f $fx/$f ]] || continue
  cp "$fx/$f" "$out/seeds/obj/$f"
  cp "$fx/$f" "$out/seeds/ldfcn/$f"
  cp "$fx/$f" "$out/seeds/marlish/$f"
  printf '\x00' | cat - "$fx/$f" > "$out/seeds/kestin/$f"
  printf '\x05' | cat - "$fx/$f" > "$out/seeds/kestin/$f.h"
  printf '\x00' | cat - "$fx/$f" > "$out/seeds/linker/$f"
done
# The link editor on its own and with a second input: a relocatable link
# with fx1.o, a static link with the archive, a shared object, and a
# dynamic link against the shared object.
if [[ -f $fx/fx2.o && -f $fx/fx1.o ]]; then
  printf '\x01' | cat - "$fx/fx2.o" > "$out/seeds/linker/fx2.o.r"
  printf '\x42' | cat - "$fx/fx1.o" > "$out/seeds/linker/fx1.o.static"
  printf '\x80' | cat - "$fx/fx1.o" > "$out/seeds/linker/fx1.o.shared"
  printf '\xc3' | cat - "$fx/fx1.o" > "$out/seeds/linker/fx1.o.dynamic"
fi
# Instruction words: the text of the programs, big-endian.
for f in static_exe dyn_exe libx.so; do
  [[ -f $fx/$f ]] || continue
  mips-linux-gnu-objcopy -O binary -j .text "$fx/$f" "$work/$f.text" 2>/dev/null || continue
  head -c 16384 "$work/$f.text" | cat <(printf '\x01') - > "$out/seeds/disasm/$f"
done
rm -rf "$work"
echo "fuzz seeds: $n ucode programs with symbol tables"
