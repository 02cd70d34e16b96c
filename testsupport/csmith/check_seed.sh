#!/bin/bash
# check_seed.sh SEED OUTDIR
# Makes csmith's program of SEED (OUTDIR/SEED/prog.c), builds its reference
# in the cross gcc's default form (position-independent, abicalls, dynamic,
# GNU ld) at each level and runs it under qemu; then runs every cell of
# cell.sh: -O0 -O1 -O2 -O3 -Os x exe, so, in the seed's byte order
# (little-endian for a third of the seeds: SEED % 3 == 0).  Prints, when
# done, one line per cell, tab-separated:
#   SEED LEVEL KIND ORDER RESULT [CLASS DETAIL]
# with RESULT agree, refused or WRONG as cell.sh says; or one line
#   SEED - - ORDER skip WHY
# when a reference does not build, fails, does not finish within
# REF_TIMEOUT seconds (default 10) or the references of two levels disagree
# (the program is not well defined): such a seed is not counted.  The lines
# also go to OUTDIR/SEED/cells (OUTDIR/FLAGSDIR/SEED/cells with extra
# flags, FLAGSDIR a folder name made of them; its file flags names them).
# A cell's folder is kept only when it does not agree, or always with
# KEEP=1; a seed whose cells all agree leaves nothing behind.
# The environment: TELMAR, CONVCHECK and TIMEOUT as cell.sh takes them (the
# default TIMEOUT is four times the slowest reference's time, 20 s at
# least), LEVELS and KINDS (blank-separated, default all), ORDER (eb or el in
# place of the seed's own), FLAGS (gcc's flags for the cells and the
# references, without -G for the references, and csmith's options: default
# none), CSMITH_OPTS (csmith's options, joined to those of FLAGS),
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
d=$out/${flags_dir:+$flags_dir/}$seed
rm -rf "$d" && mkdir -p "$d" || exit 2
[[ -z $flags_id ]] || printf '%s\n' "$flags_id" > "$d/flags"
levels=${LEVELS:-O0 O1 O2 O3 Os}
kinds=${KINDS:-exe so}
order=${ORDER:-}
[[ -n $order ]] || { ((seed % 3 == 0)) && order=el || order=eb; }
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
# shellcheck disable=SC2086
(cd "$d" && csmith --seed "$seed" $csmith_flags > prog.c 2> csmith.txt) || skip "csmith fails"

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

: > "$d/cells"
# The start routine and the small program over the shared object, for every
# cell of the seed.
flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
mkdir -p "$d/start" && $cc $flags -c "$here/../../link/tests/gccfx/dynstart.S" -o "$d/start/dynstart.o" || exit 2
$cc -O1 $flags -c "$here/over.c" -o "$d/start/over.o" || exit 2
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
