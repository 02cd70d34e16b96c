#!/usr/bin/env bash
# Fills OUT/seeds/<harness>/ and OUT/tfiles/ from the suites and fixtures.
#   make_seeds.sh SOURCE_DIR OUT UCASM MKSYMT PALVIN FIXTURE_DIR BREDON ZALTO
# A ucode or symbol description that its tools refuse is left out: some
# suites hold deliberately bad inputs.
set -uo pipefail
src=$1 out=$2 ucasm=$3 mksymt=$4 palvin=$5 fx=$6 bredon=$7 zalto=$8
export ASAN_OPTIONS=detect_leaks=0
rm -rf "$out/seeds" "$out/tfiles"
mkdir -p "$out/tfiles"
work=$(mktemp -d "$out/seedwork.XXXXXX")
for h in ucode palvin listing ostrel symtab obj ldfcn kestin disasm marlish linker \
         dump size rumbel strip pimsey pellow hasket bredon yondle yondle_fb loopopt corvin zalto vornic drovel; do mkdir -p "$out/seeds/$h"; done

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
# An object with unwind tables and LSDAs (cleanups of -fexceptions code):
# made a shared object (its code converted, its tables rebuilt) and kept
# with its relocations by -r.
if mips-linux-gnu-gcc -O2 -march=mips1 -mfp32 -mno-abicalls -fno-pic -fexceptions \
     -c "$src/link/tests/unwindfx/cleanup.c" -o "$work/unwind.o" 2>/dev/null; then
  printf '\x80' | cat - "$work/unwind.o" > "$out/seeds/linker/unwind.o.shared"
  printf '\x00' | cat - "$work/unwind.o" > "$out/seeds/linker/unwind.o.r"
fi
# A C++ object with section groups (COMDAT) and an LSDA table: its groups
# read and left out by the view, kept by -r, linked into a shared object.
if mips-linux-gnu-g++ -O2 -march=mips1 -mfp32 -mno-abicalls -fno-pic -I"$src/link/tests/groupsfx" \
     -c "$src/link/tests/groupsfx/a.cpp" -o "$work/groups.o" 2>/dev/null; then
  cp "$work/groups.o" "$out/seeds/obj/groups.o"
  printf '\x00' | cat - "$work/groups.o" > "$out/seeds/linker/groups.o.r"
  printf '\x80' | cat - "$work/groups.o" > "$out/seeds/linker/groups.o.shared"
fi
# Instruction words: the text of the programs, big-endian.
for f in static_exe dyn_exe libx.so; do
  [[ -f $fx/$f ]] || continue
  mips-linux-gnu-objcopy -O binary -j .text "$fx/$f" "$work/$f.text" 2>/dev/null || continue
  head -c 16384 "$work/$f.text" | cat <(printf '\x01') - > "$out/seeds/disasm/$f"
done

# The object tools: every fixture, behind the bytes that pick the options
# (all listings for dump and pellow).
for f in fx1.o fx1_le.o fx2.o joined_r.o static_exe static_le_exe static.coff libfx.a libfx_ecoff.a \
         libx.so dyn_exe dynpad dynpad_le; do
  [[ -f $fx/$f ]] || continue
  printf '\xff\x1f' | cat - "$fx/$f" > "$out/seeds/dump/$f"
  printf '\x00' | cat - "$fx/$f" > "$out/seeds/size/$f"
  printf '\x05' | cat - "$fx/$f" > "$out/seeds/size/$f.B"
  printf '\x00' | cat - "$fx/$f" > "$out/seeds/rumbel/$f"
  cp "$fx/$f" "$out/seeds/strip/$f"
  printf '\xff\xff\xff\x81' | cat - "$fx/$f" > "$out/seeds/pellow/$f"
  printf '\x00\x00\x00\x00' | cat - "$fx/$f" > "$out/seeds/pellow/$f.a"
  printf '\x00' | cat - "$fx/$f" > "$out/seeds/zalto/$f"
done
for t in "$out"/tfiles/00[0-3].T; do [[ -f $t ]] && printf '\x00' | cat - "$t" > "$out/seeds/rumbel/$(basename "$t")"; done
# pimsey: System V name lists of the fixtures.
for f in fx1.o fx2.o static_exe; do
  [[ -f $fx/$f ]] || continue
  mips-linux-gnu-nm -f sysv -l "$fx/$f" 2>/dev/null | cat <(printf '\x03') - > "$out/seeds/pimsey/$f"
done

# Ucode with a symbol-table file picked by the first byte: the
# code generator's seeds; corvin links what bredon makes of them.
for s in "$out"/seeds/palvin/*; do
  [[ -f $s ]] || continue
  id=$(basename "$s")
  cp "$s" "$out/seeds/bredon/$id"; cp "$s" "$out/seeds/yondle/$id"; cp "$s" "$out/seeds/loopopt/$id"
  ((10#$id < 16)) && "$bredon" -o "$out/seeds/corvin/$id" "$out/seeds/ucode/$id" "$out/tfiles/$id.T" >/dev/null 2>&1
done

# Feedback files: a header (magic, entry and name counts, version 3.0),
# the names, then a procedure, a call and a block entry for each.
be32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"; }
pstr() { be32 ${#1}; printf '%s' "$1"; head -c $((4 - ${#1} % 4)) /dev/zero; }
feedback() {  # NAME...
  printf 'deef'; be32 $#; be32 $#; head -c 16 /dev/zero; be32 0; be32 3; be32 0; head -c 56 /dev/zero
  local n
  for n in "$@"; do pstr "$n"; done
  for ((k = 0; k < $#; k++)); do
    printf 'corp'; be32 $k; be32 $((k + 10)); be32 $((k * 3 + 1)); be32 $((k * 1000 + 500)); be32 0; be32 $((k * 40 + 20))
    be32 1; be32 2; be32 0; be32 0; be32 0; be32 0; be32 0
    printf 'llac'; be32 $k; be32 0; be32 $((k + 1))
    printf 'lm^,'; be32 $((k * 16)); be32 $((k + 2))
  done
}
feedback main leaf solo > "$out/seeds/hasket/three"
feedback main > "$out/seeds/hasket/one"
for id in 000 001 002 003; do
  [[ -f $out/tfiles/$id.T ]] || continue
  feedback main f g | cat <(printf "\\x$(printf %02x $((10#$id)))") - > "$out/seeds/yondle_fb/$id"
done

# An executable with its block files (as zalto and the instrumented run
# write them): the executable and the address file each behind its length.
if [[ -f $fx/static_exe ]] && (cd "$work" && cp "$fx/static_exe" prog &&
    "$zalto" prog -o prog.z -bbaddrs prog.Addrs -bbcounts prog.Counts -quiet >/dev/null 2>&1 &&
    qemu-mips ./prog.z >/dev/null 2>&1; [[ -s prog.Addrs && -s prog.Counts ]]); then
  for h in vornic drovel; do
    { printf '\x00'; be32 "$(stat -c %s "$work/prog")"; cat "$work/prog"
      be32 "$(stat -c %s "$work/prog.Addrs")"; cat "$work/prog.Addrs"; cat "$work/prog.Counts"; } > "$out/seeds/$h/static_exe"
  done
fi
rm -rf "$work"
echo "fuzz seeds: $n ucode programs with symbol tables"
