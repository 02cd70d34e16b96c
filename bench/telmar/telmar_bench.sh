#!/usr/bin/env bash
# telmar against GNU ld (ld.bfd) and ld.lld on static links of the same
# inputs and entry: per workload and linker the wall time and peak resident
# size of COUNT links (bench/pellow's runstat), the ratios of telmar to each
# other linker, and the time to copy the same input bytes (cat); the ratios
# come last.  The three
# programs must print the same under qemu-mips, or the run fails.
#
#   telmar_bench.sh TELMAR RUNSTAT ELFPATCH MINIRT_DIR [NOBJ] [COUNT]
#
# Workloads: "generated", NOBJ objects from gen.sh (default 1000); and, when
# BENCH_REAL is set to a folder of C sources, "real": those sources compiled
# the same way, with generated stubs for what they call outside, compared
# by the names of the programs' symbol tables instead of run (see README).
# Objects are compiled once into BENCH_CACHE (default ./telmar_bench_cache).
set -eu
telmar=$1 runstat=$2 elfpatch=$3 rt=$4
nobj=${5:-1000} count=${6:-5}
here=$(cd "$(dirname "$0")" && pwd)
cache=${BENCH_CACHE:-$PWD/telmar_bench_cache}
cc="mips-linux-gnu-gcc -O1 -G8 -mno-abicalls -fno-pic -march=mips1 -mfp32 -ffreestanding -fcommon"
cc="$cc -fno-reorder-functions -fno-merge-constants -Wa,-mdebug -c"
jobs=${BENCH_JOBS:-3}

compile_dir() {  # folder [extra flags]: every .c into .o beside it, once
  find "$1" -name '*.c' -print0 | while IFS= read -r -d '' c; do
    [ "${c%.c}.o" -nt "$c" ] || printf '%s\0' "$c"
  done | xargs -0 -r -n 20 -P "$jobs" bash -c 'for c; do '"$cc ${2:-}"' "$c" -o "${c%.c}.o" || exit 255; done' _
}

stat_of() {  # label command... -> "label seconds peak-KiB"
  local label=$1
  shift
  echo "$label $("$runstat" "$count" "$@")"
}

report() {  # workload file-of-"linker seconds peak" lines, input bytes
  awk -v w="$1" -v bytes="$3" '
    { t[$1] = $2; m[$1] = $3 }
    END {
      for (l in t) if (l != "copy")
        printf "%s %-7s %8.4f s %8d KiB peak\n", w, l, t[l], m[l]
      printf "%s copy of %d input bytes %8.4f s\n", w, bytes, t["copy"]
      printf "%s ratio telmar/ld.bfd time %.2f memory %.2f\n", w, t["telmar"] / t["ld.bfd"], m["telmar"] / m["ld.bfd"]
      printf "%s ratio telmar/ld.lld time %.2f memory %.2f\n", w, t["telmar"] / t["ld.lld"], m["telmar"] / m["ld.lld"]
    }' "$2"
}

# Links the objects three ways into DIR/{telmar,bfd,lld}.exe and times them.
link_three() {  # workload dir objects...
  local w=$1 d=$2
  shift 2
  local objs=("$rt/start.o" "$@" "$rt/minirt.o")
  "$telmar" -elf -non_shared -e __start -o "$d/telmar.exe" "${objs[@]}" > "$d/telmar.msg" 2>&1 ||
    { cat "$d/telmar.msg"; echo "$w: telmar failed"; return 1; }
  mips-linux-gnu-ld -e __start -o "$d/bfd.exe" "${objs[@]}"
  ld.lld -e __start -o "$d/lld.exe" "${objs[@]}"
  {
    stat_of telmar "$telmar" -elf -non_shared -e __start -o "$d/t2.exe" "${objs[@]}"
    stat_of ld.bfd mips-linux-gnu-ld -e __start -o "$d/b2.exe" "${objs[@]}"
    stat_of ld.lld ld.lld -e __start -o "$d/l2.exe" "${objs[@]}"
    stat_of copy cat "${objs[@]}"
  } > "$d/stats"
  report "$w" "$d/stats" "$(cat "${objs[@]}" | wc -c)" > "$d/report"
  grep -v ratio "$d/report"
}

fail=0
gen=$cache/generated$nobj
if [ ! -f "$gen/main.c" ]; then bash "$here/gen.sh" "$nobj" "$gen"; fi
compile_dir "$gen"
objs=("$gen/main.o")
for ((k = 0; k < nobj; k++)); do objs+=("$gen/obj$k.o"); done
mkdir -p out
link_three generated out "${objs[@]}" || exit 1
mips-linux-gnu-readelf -l out/telmar.exe | grep -q " ABIFLAGS " || "$elfpatch" out/telmar.exe add-abiflags
for l in telmar bfd lld; do qemu-mips "out/$l.exe" > "out/$l.out"; echo "status $?" >> "out/$l.out"; done
if cmp -s out/bfd.out out/lld.out && cmp -s out/bfd.out out/telmar.out && grep -q '^sum ' out/bfd.out; then
  echo "generated: the three programs print $(head -1 out/bfd.out)"
else
  echo "generated: the programs differ"; head -3 out/*.out; fail=1
fi

if [ -n "${BENCH_REAL:-}" ]; then
  real=$cache/real
  mkdir -p "$real"
  cp -ru "$BENCH_REAL"/. "$real/"
  # -O0: optimised code shares one lui among several loads, a REFHI without
  # its REFLO behind it, which COFF relocations cannot express.
  compile_dir "$real" "-O0 -w"
  mapfile -t robjs < <(find "$real" -name '*.o' ! -name 'stubs.o' | sort)
  # Stubs for what the sources use and do not define (the C library beyond
  # the run-time), one function each; the linkers' own symbols (_gp, _end,
  # ...) are left to the linkers.
  nm_all=$(mips-linux-gnu-nm "${robjs[@]}" "$rt/minirt.o" "$rt/start.o" 2> /dev/null)
  comm -23 <(awk '$1 == "U" { print $2 }' <<< "$nm_all" | sort -u) \
           <(awk 'NF == 3 && $2 ~ /[TDBRSCG]/ { print $3 }' <<< "$nm_all" | sort -u) |
    grep -vxE '_?(etext|edata|end)|_(gp|gp_disp|ftext|fdata|fbss|fpdata|fpdata_size|cobol_main)|_procedure_(table|table_size|string_table)' |
    awk '{ printf "int %s(void) { return 0; }\n", $1 }' > "$real/stubs.c"
  $cc "$real/stubs.c" -o "$real/stubs.o"
  mkdir -p rout
  link_three real rout "${robjs[@]}" "$real/stubs.o" || exit 1
  # The global names the inputs define (the linkers add names of their own,
  # ld.bfd more than the others: _fdata, __bss_start, ...).
  mips-linux-gnu-nm "${robjs[@]}" "$real/stubs.o" "$rt/minirt.o" "$rt/start.o" 2> /dev/null |
    awk 'NF == 3 && $2 ~ /[TDBRSCG]/ { print $3 }' | sort -u > rout/inputs.names
  for l in telmar bfd lld; do
    mips-linux-gnu-nm "rout/$l.exe" | awk '$2 ~ /[TDBRSCG]/ { print $3 }' | sort -u |
      comm -12 - rout/inputs.names > "rout/$l.names"
  done
  if cmp -s rout/bfd.names rout/telmar.names && cmp -s rout/bfd.names rout/lld.names; then
    echo "real: the three symbol tables name the same $(wc -l < rout/bfd.names) of the inputs' $(wc -l < rout/inputs.names) global symbols"
  else
    echo "real: the symbol tables differ"; diff rout/bfd.names rout/telmar.names | head; fail=1
  fi
fi
# The ratios last.
grep -h ratio out/report
if [ -n "${BENCH_REAL:-}" ]; then grep -h ratio rout/report; fi
exit $fail
