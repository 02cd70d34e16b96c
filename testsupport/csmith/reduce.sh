#!/bin/bash
# reduce.sh [-n JOBS] [--src FILE] [-f FLAGS] SEED LEVEL KIND ORDER OUTDIR
# Makes csmith's program of SEED (atomics.py's for a SEED aN, or FILE) small
# with cvise (creduce where there is no cvise) while its cell LEVEL KIND
# ORDER (as cell.sh takes them: exe so static r),
# built with the extra flags FLAGS (as flags.sh reads them, a campaign's
# results line names them and a kept seed folder's file flags holds them:
# gcc's for the cell and the references, csmith's for SEED's program),
# fails in the same class, and writes OUTDIR/prog.c (the reduced program),
# OUTDIR/interesting.sh (the test, runnable again in a folder holding a
# prog.c, with OUTDIR/want, the class it keeps) and OUTDIR/cell.txt (the
# cell's line for the reduced program).
#
# A reduction keeps the program well defined, or a wrong output would be
# the reduction's own: interesting.sh says how.
# The environment: TELMAR and CONVCHECK (or BUILD), FLAGS (where there is
# no -f) and CSMITH_OPTS as check_seed.sh takes them, TIMEOUT (seconds a
# program may run, default 5).
set -u
here=$(cd "$(dirname "$0")" && pwd)
jobs=3 srcfile= flags=${FLAGS:-}
while [[ $# -gt 0 ]]; do
  case $1 in
    -n) jobs=$2; shift 2 ;;
    -f) flags=$2; shift 2 ;;
    --src) srcfile=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ $# == 5 ]] || { echo "usage: reduce.sh [-n JOBS] [--src FILE] [-f FLAGS] SEED LEVEL KIND ORDER OUTDIR" >&2; exit 2; }
seed=$1 level=$2 kind=$3 order=$4 outdir=$5
if [[ -n ${BUILD:-} ]]; then
  TELMAR=${TELMAR:-$BUILD/link/telmar} CONVCHECK=${CONVCHECK:-$BUILD/testsupport/convcheck/convcheck}
fi
[[ -x ${TELMAR:-} && -x ${CONVCHECK:-} ]] || { echo "reduce: set TELMAR and CONVCHECK, or BUILD" >&2; exit 2; }
TELMAR=$(realpath "$TELMAR") CONVCHECK=$(realpath "$CONVCHECK")
reducer=$(command -v cvise || command -v creduce) || { echo "reduce: no cvise or creduce" >&2; exit 2; }
mkdir -p "$outdir" || exit 2
outdir=$(cd "$outdir" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/csmith-reduce.XXXXXX")
inc=${CSMITH_INC:-/usr/include/csmith}
. "$here/flags.sh"
parse_flags "$flags" "${CSMITH_OPTS:-}"
if [[ -n $srcfile ]]; then cp "$srcfile" "$work/prog.c" || exit 2
elif [[ $seed == a* ]]; then python3 "$here/atomics.py" "${seed#a}" > "$work/prog.c" || exit 2
else
  # shellcheck disable=SC2086
  (cd "$work" && csmith --seed "$seed" $csmith_flags > prog.c) || exit 2
fi
# The test cvise runs in a folder of its own with the candidate prog.c:
# interesting.sh with the cell and the tools named, kept with the result.
cat > "$work/interesting.sh" <<EOF
#!/bin/bash
export LEVEL=$level KIND=$kind ORDER=$order TELMAR=$TELMAR CONVCHECK=$CONVCHECK
export TIMEOUT=${TIMEOUT:-5} CSMITH_INC=$inc FLAGS=${flags_id@Q}
export WANT=\$(cat "$outdir/want" 2> /dev/null)
exec bash $here/interesting.sh "\$@"
EOF
chmod +x "$work/interesting.sh"

start=$(cd "$work" && mkdir t0 && cp prog.c t0/ && cd t0 && ../interesting.sh --class)
want=$(printf '%s\n' "$start" | cut -f1,2)
case $want in
  agree|"not well defined"*|"") echo "reduce: the cell agrees (or the program is not well defined): '$start'" >&2; exit 1 ;;
esac
echo "reduce: keeping class '$want'${flags_id:+ with flags '$flags_id'}" >&2
printf '%s\n' "$want" > "$outdir/want"
cp "$work/prog.c" "$work/orig.c"
(cd "$work" && "$reducer" --n "$jobs" "$work/interesting.sh" prog.c > reduce.log 2>&1)
st=$?
cp "$work/prog.c" "$work/interesting.sh" "$outdir/"
(cd "$work" && rm -rf t1 && mkdir t1 && cp prog.c t1/ && cd t1 && ../interesting.sh --class) > "$outdir/cell.txt"
echo "reduce: $(wc -c < "$work/orig.c") -> $(wc -c < "$outdir/prog.c") bytes ($reducer status $st); $outdir/prog.c" >&2
echo "reduce: the reduced program's cell: $(cat "$outdir/cell.txt")" >&2
rm -rf "$work"
