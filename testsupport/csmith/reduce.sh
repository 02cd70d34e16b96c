#!/bin/bash
# reduce.sh [-n JOBS] [--src FILE] SEED LEVEL KIND ORDER OUTDIR
# Makes csmith's program of SEED (or FILE) small with cvise (creduce where
# there is no cvise) while its cell LEVEL KIND ORDER (as cell.sh takes them)
# fails in the same class, and writes OUTDIR/prog.c (the reduced program),
# OUTDIR/interesting.sh (the test, runnable again in a folder holding a
# prog.c, with OUTDIR/want, the class it keeps) and OUTDIR/cell.txt (the
# cell's line for the reduced program).
#
# A reduction keeps the program well defined, or a wrong output would be
# the reduction's own: each candidate must build on the host with gcc -O0
# and the address and undefined-behaviour sanitizers and run clean, with
# gcc's warnings for uninitialised values, missing returns and implicit
# declarations as errors; its reference (the cross gcc's default form) must
# build and end with status 0 at -O0 and at LEVEL with the same output; and
# the cell must fail with the class it failed with at the start.
# The environment: TELMAR and CONVCHECK (or BUILD), CSMITH_OPTS as
# check_seed.sh takes them, TIMEOUT (seconds a program may run, default 5).
set -u
here=$(cd "$(dirname "$0")" && pwd)
jobs=3 srcfile=
while [[ $# -gt 0 ]]; do
  case $1 in
    -n) jobs=$2; shift 2 ;;
    --src) srcfile=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ $# == 5 ]] || { echo "usage: reduce.sh [-n JOBS] [--src FILE] SEED LEVEL KIND ORDER OUTDIR" >&2; exit 2; }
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
if [[ -n $srcfile ]]; then cp "$srcfile" "$work/prog.c" || exit 2
else
  # shellcheck disable=SC2086
  (cd "$work" && csmith --seed "$seed" ${CSMITH_OPTS:-} > prog.c) || exit 2
fi
if [[ $order == eb ]]; then cc=mips-linux-gnu-gcc qemu=qemu-mips sysroot=/usr/mips-linux-gnu
else cc=mipsel-linux-gnu-gcc qemu=qemu-mipsel sysroot=/usr/mipsel-linux-gnu; fi

# The test cvise runs in a folder of its own with the candidate prog.c.
# With "--class" it prints the candidate's cell line instead.
cat > "$work/interesting.sh" <<EOF
#!/bin/bash
# Keeps a candidate prog.c when it is well defined and its telmar cell
# (-$level $kind $order) fails in the class the file "want" beside it holds.
t=${TIMEOUT:-5}
ulimit -t 60
gcc -O0 -w -Werror=uninitialized -Werror=maybe-uninitialized -Werror=return-type \\
  -Werror=implicit-function-declaration -Werror=implicit-int -Werror=int-conversion \\
  -Werror=incompatible-pointer-types -Wuninitialized -Wreturn-type \\
  -fsanitize=address,undefined -fno-sanitize-recover=all -I$inc prog.c -o host > host.txt 2>&1 || exit 1
ASAN_OPTIONS=detect_leaks=0 timeout -k 1 \$t ./host > host.out 2> host.err || exit 1
[ -s host.err ] && exit 1
for l in O0 $level; do
  $cc -\$l -w -I$inc prog.c -o ref-\$l > /dev/null 2>&1 || exit 1
  timeout -k 1 \$t $qemu -L $sysroot ./ref-\$l > ref-\$l.out 2> /dev/null || exit 1
  echo "status 0" >> ref-\$l.out
done
cmp -s ref-O0.out ref-$level.out || exit 1
line=\$(TELMAR=$TELMAR CONVCHECK=$CONVCHECK TIMEOUT=\$t bash $here/cell.sh prog.c $level $kind $order cell ref-O0.out)
cls=\$(printf '%s\n' "\$line" | cut -f1,2)
if [ "\${1:-}" = --class ]; then printf '%s\n' "\$line"; exit 0; fi
[ "\$cls" = "\$(cat $outdir/want)" ]
EOF
chmod +x "$work/interesting.sh"

start=$(cd "$work" && mkdir t0 && cp prog.c t0/ && cd t0 && ../interesting.sh --class)
want=$(printf '%s\n' "$start" | cut -f1,2)
case $want in
  agree|"") echo "reduce: the cell agrees (or the program is not well defined): '$start'" >&2; exit 1 ;;
esac
echo "reduce: keeping class '$want'" >&2
printf '%s\n' "$want" > "$outdir/want"
cp "$work/prog.c" "$work/orig.c"
(cd "$work" && "$reducer" --n "$jobs" ./interesting.sh prog.c > reduce.log 2>&1)
st=$?
cp "$work/prog.c" "$work/interesting.sh" "$outdir/"
(cd "$work" && rm -rf t1 && mkdir t1 && cp prog.c t1/ && cd t1 && ../interesting.sh --class) > "$outdir/cell.txt"
echo "reduce: $(wc -c < "$work/orig.c") -> $(wc -c < "$outdir/prog.c") bytes ($reducer status $st); $outdir/prog.c" >&2
echo "reduce: the reduced program's cell: $(cat "$outdir/cell.txt")" >&2
rm -rf "$work"
