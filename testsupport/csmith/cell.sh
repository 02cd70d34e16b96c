#!/bin/bash
# cell.sh SRC LEVEL KIND ORDER DIR EXPECT
# One cell of a csmith program: SRC compiled as a non-PIC MIPS I object at
# LEVEL (O0 O1 O2 O3 Os) (or SRC, a .o, that object compiled so), linked by
# telmar as KIND:
#   exe     the whole program as one dynamic program over the C library
#   so      the program compiled with -Dmain=csmith_main as a shared
#           object, under a small program of our own that calls it
#   static  the whole program as a static program (no conversion) with the
#           start routine, a run-time of our own (testsupport/minirt and
#           staticrt.c) and gcc's libgcc.a
#   r       the object through telmar -r first, then linked as exe
# byte order ORDER (eb, el), run under qemu and compared with EXPECT (the
# reference's output, its last line "status N").  Each conversion telmar
# made is given to convcheck too.  Works in DIR (made; left for a look).
# Prints one line:
#   agree
#   refused<TAB>CLASS<TAB>telmar's message
#   WRONG<TAB>CLASS<TAB>what happened
#   skip<TAB>why                       (the cross gcc fails on the source,
#                                       or the static run-time lacks a name)
# where CLASS is the failure's signature (signature.py).  A dynamic link
# (exe, so, r) refused for the object's ISA, where the object is of an ISA
# past MIPS I (-march=mips2 ...) and the message names its ISA or the word
# ISA, is refused with the CLASS "by ISA: SIGNATURE": the conversion takes
# MIPS I code only, so such a refusal is right, and a campaign does not
# count it as a failure; a MIPS I object refused so is a refusal like any
# other.
# The tools come from the environment: TELMAR and CONVCHECK (paths),
# NORUN=1 (link and check the conversions, but do not run; EXPECT unread),
# TIMEOUT (seconds a program may run, default 20), CSMITH_INC (csmith's
# headers, default /usr/include/csmith), STARTDIR (a folder with the start
# routine dynstart.o, the program over.o and the static run-time minirt.o
# and staticrt.o of the order, made once),
# FDECHECK (optional: the unwind-table checker, given every output of telmar
# when set), FLAGS (extra flags as flags.sh reads them: gcc's part is given to the
# compilation of SRC after the usual ones, and named in DIR/flags).  An
# object that takes the stack protector's guard, which glibc keeps in the
# dynamic linker on MIPS, has ld.so.1 join its links, as the C library's
# link script gives it to GNU ld.
set -u
src=$1 level=$2 kind=$3 order=$4 dir=$5 expect=$6
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
: "${TELMAR:?TELMAR names the link editor}" "${CONVCHECK:?CONVCHECK names the conversion checker}"
timeout_s=${TIMEOUT:-20}
inc=${CSMITH_INC:-/usr/include/csmith}
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
if [[ $order == eb ]]; then cc=mips-linux-gnu-gcc qemu=qemu-mips sysroot=/usr/mips-linux-gnu
else cc=mipsel-linux-gnu-gcc qemu=qemu-mipsel sysroot=/usr/mipsel-linux-gnu; fi
libs="$sysroot/lib/libc.so.6 $sysroot/lib/libgcc_s.so.1"
sig() { python3 "$here/signature.py" "$@"; }
case $kind in exe|so|static|r) ;; *) echo "cell: unknown kind '$kind' (exe, so, static, r)" >&2; exit 2 ;; esac
. "$here/flags.sh"
parse_flags "${FLAGS:-}"

rm -rf "$dir" && mkdir -p "$dir" || exit 2
src=$(realpath "$src") expect=$(realpath "$expect")
TELMAR=$(realpath "$TELMAR") CONVCHECK=$(realpath "$CONVCHECK")
cd "$dir" || exit 2
[[ -z $flags_id ]] || printf '%s\n' "$flags_id" > flags

# The start routine and the program over the shared object: copied into the
# folder when STARTDIR holds them (check_seed.sh makes them once per seed),
# so that a cell's folder stays whole for a rerun.
if [[ -f ${STARTDIR:-/nonexistent}/dynstart.o ]]; then cp "$STARTDIR/dynstart.o" .
else $cc $flags -c "$root/link/tests/gccfx/dynstart.S" -o dynstart.o || exit 2; fi
if [[ $kind == static ]]; then
  for f in minirt:$root/testsupport/minirt/minirt.c staticrt:$here/staticrt.c; do
    if [[ -f ${STARTDIR:-/nonexistent}/${f%%:*}.o ]]; then cp "$STARTDIR/${f%%:*}.o" .
    else $cc -O2 -G0 $flags -ffreestanding -c "${f#*:}" -o "${f%%:*}.o" || exit 2; fi
  done
fi
def=
if [[ $kind == so ]]; then
  if [[ -f ${STARTDIR:-/nonexistent}/over.o ]]; then cp "$STARTDIR/over.o" .
  else $cc -O1 $flags -c "$here/over.c" -o over.o || exit 2; fi
  def=-Dmain=csmith_main
fi
# The object a cell of the same seed, level and flags compiled already (the
# kinds but so compile alike) is kept beside the cells under the command's
# checksum, and taken again.
compile=("$cc" -"$level" $flags $gcc_flags -w -I"$inc" $def -c "$src" -o p.o)
kept=$(dirname "$dir")/obj-$level-$(printf '%s\n' "${compile[*]}" | cksum | tr ' ' -).o
if [[ $src == *.o ]]; then
  cp "$src" p.o || exit 2
elif [[ -f $kept && $kept -nt $src ]]; then
  cp "$kept" p.o || exit 2
elif ! "${compile[@]}" > gcc.txt 2>&1; then
  printf 'skip\tgcc: %s\n' "$(grep -m1 error gcc.txt)"
  exit 0
else
  cp p.o "$kept.$$" && mv "$kept.$$" "$kept"
fi
guard=
if [[ $kind != static ]] && mips-linux-gnu-nm -u p.o | grep -qw __stack_chk_guard; then
  guard=$sysroot/lib/ld.so.1 libs+=" $guard"
fi
# The object's ISA as its ABI flags give it (MIPS1, MIPS2, MIPS32r2 ...).
isa=$(mips-linux-gnu-readelf -A p.o 2> /dev/null | sed -n 's/^ISA: *//p')

# link OUT TXT ARGS...: a telmar link with its conversion record in OUT.dump.
# Returns 0 with the output written; else prints the cell's line.  With
# dynamic=1, a refusal of an object past MIPS I that names its ISA is one
# "by ISA".
dynamic=0
link() {
  local out=$1 txt=$2 st msg
  shift 2
  TELMAR_CONV_DUMP=$out.dump "$TELMAR" "$@" > "$txt" 2>&1
  st=$?
  # Not the notes that every link of gcc's objects prints; a line said
  # again (once per procedure) once, so that one fault is one class.
  msg=$(grep -v '^/.*:$\|INFO:.*NON-QUICKSTART\|^Warning: .*but defined as\|does not have gp tables' "$txt" |
    awk '!seen[$0]++' | head -3 | tr '\n' ' ' | sed "s| *\$||; s|$dir/||g; s|$src|prog.c|g")
  if grep -q 'ERROR: AddressSanitizer\|runtime error:' "$txt"; then
    printf 'WRONG\ttelmar-sanitizer: %s\t%s\n' "$(grep -m1 -o 'ERROR: AddressSanitizer: [a-z-]*\|runtime error: [a-z ]*' "$txt" | sig -)" "$msg"
    return 1
  fi
  if [[ $st == 0 && -s $out ]]; then return 0; fi
  if [[ $st == 1 && ! -x $out ]]; then
    local by=
    if ((dynamic)) && [[ -n $isa && ${isa^^} != MIPS1 ]] && grep -qi "${isa}\|\bISA\b" <<< "$msg"; then by="by ISA: "; fi
    printf 'refused\t%s%s\t%s\n' "$by" "$(sig "$msg")" "$msg"
    return 1
  fi
  if ((st > 128)); then printf 'WRONG\ttelmar crash (signal %d)\t%s\n' $((st - 128)) "$msg"
  else printf 'WRONG\ttelmar status %s\t%s\n' "$st" "$msg"; fi
  return 1
}

if [[ $kind == static ]]; then
  # Every name the object takes must come from the run-time: a missing one
  # is the run-time's lack, not the link editor's fault.
  libgcc=$($cc -print-libgcc-file-name)
  have=$(mips-linux-gnu-nm --defined-only minirt.o staticrt.o "$libgcc" 2> /dev/null | awk 'NF == 3 { print $3 }')
  lack=$(mips-linux-gnu-nm -u p.o | awk '{ print $2 }' | grep -vxF -f <(printf '%s\n' $have) | head -3 | tr '\n' ' ')
  if [[ -n $lack ]]; then printf 'skip\tthe static run-time lacks %s\n' "${lack% }"; exit 0; fi
  link prog link.txt -elf -non_shared -e __start -o prog dynstart.o p.o staticrt.o minirt.o "$libgcc" || exit 0
  dumps=
elif [[ $kind == r ]]; then
  link pr.o link-r.txt -elf -r -o pr.o p.o || exit 0
  dynamic=1
  link prog link.txt -elf -I /lib/ld.so.1 -e __start -o prog dynstart.o pr.o $libs || exit 0
  dumps=prog
elif [[ $kind == so ]]; then
  dynamic=1
  link libcs.so link-so.txt -elf -shared -soname libcs.so -o libcs.so p.o "$sysroot/lib/libgcc_s.so.1" $guard || exit 0
  link prog link.txt -elf -I /lib/ld.so.1 -e __start -o prog dynstart.o over.o ./libcs.so $libs || exit 0
  if ! mips-linux-gnu-readelf -d prog | grep -q 'Shared library: \[libcs.so\]'; then
    printf 'WRONG\tno DT_NEEDED\tthe program does not name libcs.so\n'
    exit 0
  fi
  dumps="libcs.so prog"
else
  dynamic=1
  link prog link.txt -elf -I /lib/ld.so.1 -e __start -o prog dynstart.o p.o $libs || exit 0
  dumps=prog
fi

# NORUN=1 leaves the run out (the reducer's quick look for a convcheck class).
if [[ ${NORUN:-0} != 1 ]]; then
  timeout -k 2 "$timeout_s" "$qemu" -L "$sysroot" -E LD_LIBRARY_PATH="$PWD" ./prog > out.txt 2> err.txt
  st=$?
  echo "status $st" >> out.txt
  if ! cmp -s out.txt "$expect"; then
    case $st in
      124|137) how="hang (killed after ${timeout_s} s)" cls=hang ;;
      0) how="wrong output: $(diff "$expect" out.txt | grep -m1 '^>' | cut -c3-)" cls="wrong output" ;;
      1[2-9][0-9])
        cls="crash (signal $((st - 128)))"
        how="$cls: $(head -c 200 err.txt | tr '\n' ' ')" ;;
      *) how="status $st, expected $(tail -1 "$expect")" cls="wrong status" ;;
    esac
    printf 'WRONG\t%s\t%s\n' "$cls" "$how"
    exit 0
  fi
fi

# The conversion checker over every conversion of the cell: a finding is a
# fault of its own even when the program's output agrees.
for o in $dumps; do
  [[ -f $o.dump ]] || continue
  "$CONVCHECK" "$o.dump" "$o" > "$o.chk" 2> "$o.chk.err"
  cst=$?
  if [[ $cst == 1 ]]; then
    printf 'WRONG\tconvcheck: %s\t%s\n' "$(sig --convcheck "$(head -1 "$o.chk")")" "$(head -1 "$o.chk")"
    exit 0
  elif [[ $cst != 0 ]]; then
    printf 'WRONG\tconvcheck status %s\t%s\n' "$cst" "$(head -c 200 "$o.chk.err" | tr '\n' ' ')"
    exit 0
  fi
done
# The unwind tables (csmith's programs have them with -funwind-tables or
# -fexceptions among the FLAGS): each FDE over its whole procedure.
if [[ -n ${FDECHECK:-} ]]; then
  for o in $dumps; do
    if ! "$FDECHECK" "$o" > "$o.fde" 2>&1; then
      printf 'WRONG\tfdecheck\t%s\n' "$(grep -m1 BAD "$o.fde" | sed "s|^[^:]*: BAD ||")"
      exit 0
    fi
  done
fi
echo agree
