#!/bin/bash
# check_seed.sh SEED OUTDIR
# Makes csmith's program of SEED (OUTDIR/SEED/prog.c), or for a SEED aN the
# atomics program N of atomics.py, or takes a SEED that names a C file (a
# program of our own: SEED in the results is its name without folder and
# .c; its output must not depend on the byte order or the ISA, and it must
# end with status 0) as it is, builds its reference in the cross gcc's
# default form (position-independent, abicalls, dynamic, GNU ld) at each
# level and runs it under qemu (an atomics program also on the host, built
# by the host's gcc: its output must be the reference's); then runs every
# cell of cell.sh: -O0 -O1 -O2 -O3 -Os x exe, so, in the seed's byte order
# (little-endian for a third of the seeds: SEED % 3 == 0).  Prints, when
# done, one line per cell, tab-separated:
#   SEED LEVEL KIND ORDER RESULT [CLASS DETAIL]
# with RESULT agree, refused or WRONG as cell.sh says; or one line
#   SEED - - ORDER skip WHY
# when a reference does not build, fails, does not finish within
# REF_TIMEOUT seconds (default 10) or the references of two levels disagree
# (the program is not well defined): such a seed is not counted.  The lines
# also go to OUTDIR/SEED/cells (OUTDIR/FLAGSDIR/SEED/cells with extra
# flags, FLAGSDIR a folder name made of them; its file flags names them;
# SEED-ORDER in place of SEED where ORDER is given).
# A cell's folder is kept only when it does not agree, or always with
# KEEP=1; a seed whose cells all agree leaves nothing behind.
# The environment: TELMAR, CONVCHECK and TIMEOUT as cell.sh takes them (the
# default TIMEOUT is four times the slowest reference's time, 20 s at
# least), LEVELS (blank-separated, default all) and KINDS (exe so static r,
# as cell.sh takes them: default exe so), ORDER (eb or el in place of the
# seed's own), FLAGS (gcc's flags for the cells and the references, without
# -G for the references, -march=ISA among them for the cells' ISA, and
# csmith's options: default none), CSMITH_OPTS (csmith's options, joined to
# those of FLAGS; an atomics program takes none),
# REF_LEVELS (the levels whose references are built first, default LEVELS:
# with one level a seed takes a third less time on a busy machine; the
# reference of another level is then built when one of its cells runs
# otherwise than the first reference, before that cell counts).
set -u
seed=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
. "$here/flags.sh"
parse_flags "${FLAGS:-}" "${CSMITH_OPTS:-}"
export FLAGS=$flags_id
srcfile=
if [[ $seed == *.c ]]; then
  srcfile=$(realpath "$seed") || exit 2
  seed=$(seed_name "$seed")
elif [[ ! $seed =~ ^a?[0-9]+$ ]]; then
  echo "check_seed: a seed is a number, aN for an atomics program, or a C file" >&2; exit 2
fi
d=$out/${flags_dir:+$flags_dir/}$seed${ORDER:+-$ORDER}
rm -rf "$d" && mkdir -p "$d" || exit 2
[[ -z $flags_id ]] || printf '%s\n' "$flags_id" > "$d/flags"
levels=${LEVELS:-O0 O1 O2 O3 Os}
kinds=${KINDS:-exe so}
for k in $kinds; do
  case $k in exe|so|static|r) ;; *) echo "check_seed: unknown kind '$k' (exe, so, static, r)" >&2; exit 2 ;; esac
done
order=${ORDER:-$(own_order "$seed")}
[[ $order == eb || $order == el ]] || { echo "check_seed: ORDER is eb or el" >&2; exit 2; }
inc=${CSMITH_INC:-/usr/include/csmith}
ref_timeout=${REF_TIMEOUT:-10}
if [[ $order == eb ]]; then cc=mips-linux-gnu-gcc qemu=qemu-mips sysroot=/usr/mips-linux-gnu
else cc=mipsel-linux-gnu-gcc qemu=qemu-mipsel sysroot=/usr/mipsel-linux-gnu; fi

# cellline LEVEL KIND LINE: a results line for cell.sh's LINE; with extra
# flags, its fields after the fourth are RESULT CLASS DETAIL FLAGS.
cellline() {
  local r c t
  if [[ -z $flags_id ]]; then
    printf '%s\t%s\t%s\t%s\t%s\n' "$seed" "$1" "$2" "$order" "$3"
  else
    IFS=$'\t' read -r r c t <<< "$3"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$seed" "$1" "$2" "$order" "$r" "$c" "${t//$'\t'/ }" "$flags_id"
  fi
}

skip() {
  cellline - - "skip"$'\t'"$1" | tee "$d/skipped"
  [[ ${KEEP:-0} == 1 ]] || { rm -rf "$d"; [[ -z $flags_dir ]] || rmdir "$out/$flags_dir" 2> /dev/null; }
  exit 0
}

# In the seed's folder: csmith leaves a platform.info where it runs.
if [[ -n $srcfile ]]; then
  cp "$srcfile" "$d/prog.c" || exit 2
elif [[ $seed =~ ^a[0-9]+$ ]]; then
  python3 "$here/atomics.py" "${seed#a}" > "$d/prog.c" 2> "$d/atomics.txt" || skip "atomics.py fails"
else
  # shellcheck disable=SC2086
  (cd "$d" && csmith --seed "$seed" $csmith_flags > prog.c 2> csmith.txt) || skip "csmith fails"
fi

# The references.  Each level's output must be the same: a program whose
# output depends on the level is not well defined, and no cell can be judged.
# reference LEVEL: builds and runs the reference of LEVEL (ref-LEVEL.out),
# compares it with the first one; skips the seed when it does not run right.
first= ref_ms=0
declare -A have_ref=()
reference() {
  local l=$1 r=$d/ref-$1 t0 st ms f
  $cc -"$l" $ref_flags -w -I"$inc" "$d/prog.c" -o "$r" > "$r.gcc.txt" 2>&1 || skip "reference -$l does not build"
  t0=$(date +%s%N)
  timeout -k 2 "$ref_timeout" "$qemu" -L "$sysroot" "$r" > "$r.out" 2> /dev/null
  st=$?
  ms=$((($(date +%s%N) - t0) / 1000000))
  ((ms > ref_ms)) && ref_ms=$ms
  case $st in
    0) ;;
    124|137) skip "reference -$l does not finish in $ref_timeout s" ;;
    *) skip "reference -$l ends with status $st" ;;
  esac
  echo "status $st" >> "$r.out"
  if [[ -z $first ]]; then first=$r.out
  elif ! cmp -s "$first" "$r.out"; then f=${first##*ref-}; skip "the references of -${f%.out} and -$l differ"
  fi
  rm -f "$r" "$r.gcc.txt"
  have_ref[$l]=1
}
for l in ${REF_LEVELS:-$levels}; do reference "$l"; done
cp "$first" "$d/expect.txt"
# An atomics program's values are worked out by the host too: the cross
# gcc's atomics and qemu's ll/sc are then no part of what a cell is judged by.
if [[ -z $srcfile && $seed =~ ^a[0-9]+$ ]]; then
  gcc -O1 -w "$d/prog.c" -o "$d/host" > "$d/host.gcc.txt" 2>&1 || skip "the host's build fails"
  timeout -k 2 "$ref_timeout" "$d/host" > "$d/host.out" 2> /dev/null
  echo "status $?" >> "$d/host.out"
  cmp -s "$d/host.out" "$d/expect.txt" || skip "the host's output is not the reference's"
  rm -f "$d/host" "$d/host.gcc.txt"
fi

: > "$d/cells"
# The start routine, the small program over the shared object and the
# static kind's run-time, for every cell of the seed.
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
mkdir -p "$d/start" && $cc $flags -c "$here/../../link/tests/gccfx/dynstart.S" -o "$d/start/dynstart.o" || exit 2
$cc -O1 $flags -c "$here/over.c" -o "$d/start/over.o" || exit 2
if [[ " $kinds " == *" static "* ]]; then
  $cc -O2 -G0 $flags -ffreestanding -c "$here/../minirt/minirt.c" -o "$d/start/minirt.o" || exit 2
  $cc -O2 -G0 $flags -ffreestanding -c "$here/staticrt.c" -o "$d/start/staticrt.o" || exit 2
fi
export STARTDIR=$d/start
# A telmar program may run four times as long as the slowest reference
# (at least 20 s) before it counts as a hang: a busy machine slows both.
[[ -n ${TIMEOUT:-} ]] || export TIMEOUT=$(((ref_ms * 4 + 999) / 1000 > 20 ? (ref_ms * 4 + 999) / 1000 : 20))
allagree=1
for l in $levels; do
  for k in $kinds; do
    line=$(bash "$here/cell.sh" "$d/prog.c" "$l" "$k" "$order" "$d/$l-$k" "$d/expect.txt")
    [[ -n $line ]] || line=$'WRONG\ttester\tcell.sh printed nothing'
    # A run that differs from another level's reference is judged only
    # once the reference of its own level runs right (that skips the seed
    # when it does not: gcc's own -O0 build may trap where -O1's does not).
    case $line in
      WRONG$'\t'convcheck*|WRONG$'\t'telmar*|agree|refused*|skip*) ;;
      *) [[ -n ${have_ref[$l]:-} ]] || reference "$l" ;;
    esac
    cellline "$l" "$k" "$line" >> "$d/cells"
    if [[ $line == agree ]]; then
      [[ ${KEEP:-0} == 1 ]] || rm -rf "$d/$l-$k"
    else
      allagree=0
    fi
  done
done
rm -f "$d"/ref-*
cat "$d/cells"
if ((allagree)) && [[ ${KEEP:-0} != 1 ]]; then
  rm -rf "$d"
  [[ -n $flags_dir ]] && rmdir "$out/$flags_dir" 2> /dev/null
fi
exit 0
