#!/usr/bin/env bash
# Links the non-PIC objects that scripts/realcode.sh compiled with two
# builds of telmar and says whether the outputs are byte for byte the same:
# a change meant to make the link faster must not change the code it writes.
#
#   conv_compare.sh TELMAR_A TELMAR_B WORK [-j N] [-l LEVELS] [-k]
#
# WORK is realcode.sh's --work folder.  For every code base, byte order and
# level found in WORK/obj (all but GNU's g* levels, or the comma-separated
# LEVELS), the objects that define main are the programs and the others the
# library part, linked as realcode.sh links them: the library part as a
# shared object, and each program as a dynamic program, once whole and once
# over that shared object.  Each link runs in a folder of its own (a shared
# object's link reads and writes so_locations there).  The time stamp of a
# shared object (DT_MIPS_TIME_STAMP) is the only part allowed to differ.
# With -k the outputs stay in WORK/compare.
# Exit status: 0 all the same, 1 some output differs or only one build
# linked, 2 usage.
set -u
usage() { echo "usage: $0 TELMAR_A TELMAR_B WORK [-j N] [-l LEVELS] [-k]" >&2; exit 2; }
[ $# -ge 3 ] || usage
ta=$(realpath "$1") tb=$(realpath "$2") work=$(realpath "$3")
shift 3
jobs=3 levels= keep=0
while (($#)); do
  case $1 in
    -j) jobs=$2; shift ;;
    -l) levels=$2; shift ;;
    -k) keep=1 ;;
    *) usage ;;
  esac
  shift
done
[ -x "$ta" ] && [ -x "$tb" ] && [ -d "$work/obj" ] || usage
out=$work/compare
rm -rf "$out" && mkdir -p "$out" || exit 2

# Zeroes the value of DT_MIPS_TIME_STAMP and the time stamps of the library
# list in an ELF file, in place.
unstamp() {
  python3 - "$1" <<'EOF'
import struct, sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
if b[:4] != b'\x7fELF':
    sys.exit(0)
e = '>' if b[5] == 2 else '<'
shoff, = struct.unpack_from(e + 'I', b, 32)
shentsize, shnum = struct.unpack_from(e + 'HH', b, 46)
for i in range(shnum):
    sh = shoff + i * shentsize
    typ, = struct.unpack_from(e + 'I', b, sh + 4)
    off, size = struct.unpack_from(e + 'II', b, sh + 16)
    if typ == 0x70000000:  # SHT_MIPS_LIBLIST: 20-byte entries, the stamp second
        for at in range(off, off + size - 19, 20):
            struct.pack_into(e + 'I', b, at + 4, 0)
    if typ != 6:  # SHT_DYNAMIC
        continue
    for at in range(off, off + size - 7, 8):
        tag, = struct.unpack_from(e + 'I', b, at)
        if tag == 0x70000002:
            struct.pack_into(e + 'I', b, at + 4, 0)
open(p, 'wb').write(b)
EOF
}

# link ONE TELMAR DIR: the links of one code base, order and level with one
# build, into DIR.  Prints the links that failed.
link_set() {
  local t=$1 d=$2 objs=$3 o=$4 b=$5
  local sysroot=/usr/mips-linux-gnu
  [ "$o" = el ] && sysroot=/usr/mipsel-linux-gnu
  local libs="$sysroot/lib/libc.so.6 $sysroot/lib/libgcc_s.so.1 $sysroot/lib/libm.so.6"
  local nm=mips-linux-gnu-nm lib=() progs=() f
  for f in "$objs"/*.o; do
    if $nm -g --defined-only "$f" 2>/dev/null | grep -q ' T main$'; then progs+=("$f"); else lib+=("$f"); fi
  done
  mkdir -p "$d/so" "$d/exe"
  (cd "$d/so" && "$t" -elf -shared -soname "lib$b.so" -o "lib$b.so" "${lib[@]}" > link.txt 2>&1) ||
    echo "lib$b.so"
  for f in "${progs[@]}"; do
    local p; p=$(basename "$f" .o)
    (cd "$d/exe" && "$t" -elf -I /lib/ld.so.1 -e __start -o "$p" "$work/obj/dynstart.$o.o" "${lib[@]}" "$f" \
      $libs > "link-$p.txt" 2>&1) || echo "$p (whole)"
    [ -e "$d/so/lib$b.so" ] &&
      { (cd "$d/so" && "$t" -elf -I /lib/ld.so.1 -e __start -o "$p" "$work/obj/dynstart.$o.o" "lib$b.so" "$f" \
          $libs > "link-$p.txt" 2>&1) || echo "$p (over lib$b.so)"; }
  done
}

# One code base, order and level: both builds' links, then the comparison.
# Prints one line.
one() {
  local objs=$1 b o l
  l=$(basename "$objs") o=$(basename "$(dirname "$objs")") b=$(basename "$(dirname "$(dirname "$objs")")")
  local d=$out/$b.$o.$l fa fb f rel diff=
  fa=$(link_set "$ta" "$d/a" "$objs" "$o" "$b")
  fb=$(link_set "$tb" "$d/b" "$objs" "$o" "$b")
  local n=0
  for f in "$d"/a/so/* "$d"/a/exe/*; do
    case $f in *.txt) continue ;; esac
    rel=${f#"$d"/a/}
    if [ ! -e "$d/b/$rel" ]; then diff+=" $rel (only A)"; continue; fi
    unstamp "$f"; unstamp "$d/b/$rel"
    cmp -s "$f" "$d/b/$rel" || diff+=" $rel"
    n=$((n + 1))
  done
  for f in "$d"/b/so/* "$d"/b/exe/*; do
    case $f in *.txt) continue ;; esac
    [ -e "$d/a/${f#"$d"/b/}" ] || diff+=" ${f#"$d"/b/} (only B)"
  done
  [ "$fa" != "$fb" ] && diff+=" (links refused: A [${fa//$'\n'/, }] B [${fb//$'\n'/, }])"
  if [ -n "$diff" ]; then echo "$b.$o.$l: DIFFERENT:$diff"
  else echo "$b.$o.$l: $n outputs the same${fa:+ (both refused: ${fa//$'\n'/, })}"; fi
  ((keep)) || rm -rf "$d"
}

sets=()
for objs in "$work"/obj/*/*/*; do
  [ -d "$objs" ] || continue
  l=$(basename "$objs")
  case $l in g*) continue ;; esac
  if [ -n "$levels" ] && [[ ",$levels," != *",$l,"* ]]; then continue; fi
  sets+=("$objs")
done
((${#sets[@]})) || { echo "conv_compare: no objects in $work/obj" >&2; exit 2; }
export -f one link_set unstamp
export ta tb work out keep
printf '%s\n' "${sets[@]}" | xargs -P "$jobs" -I{} bash -c 'one "$@"' _ {} | sort > "$out/summary.txt"
cat "$out/summary.txt"
n_diff=$(grep -c DIFFERENT "$out/summary.txt")
echo "conv_compare: ${#sets[@]} sets, $n_diff with differences"
((keep)) || rm -rf "$out"
[ "$n_diff" = 0 ]
