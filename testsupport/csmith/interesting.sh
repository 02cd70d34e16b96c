#!/bin/bash
# interesting.sh [--class]
# reduce.sh's test of a candidate prog.c in the current folder: status 0
# when its telmar cell fails in the class WANT and the program is well
# defined.  The cheap refusals come first, since most candidates no longer
# build or no longer fail so: for a convcheck class the link and the checker
# alone, then the reference at -O0 (the cross gcc's default form), the
# cell, then gcc's warnings for uninitialised values, missing returns and
# implicit declarations as errors, the host's build with the address and
# undefined-behaviour sanitizers and its clean run, and the reference at
# LEVEL with the same output as at -O0.  With --class it
# prints the cell's line (or why the candidate is not well defined) and
# ends with status 0.
# The environment: LEVEL KIND ORDER (the cell), WANT (the class: the cell
# line's first two fields, tab-separated), FLAGS (the cell's extra flags,
# as flags.sh reads them: the references take them too, but for -G),
# TELMAR, CONVCHECK, TIMEOUT (seconds a program may run, default 5),
# CSMITH_INC.
set -u
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}
t=${TIMEOUT:-5}
inc=${CSMITH_INC:-/usr/include/csmith}
if [[ $ORDER == eb ]]; then cc=mips-linux-gnu-gcc qemu=qemu-mips sysroot=/usr/mips-linux-gnu
else cc=mipsel-linux-gnu-gcc qemu=qemu-mipsel sysroot=/usr/mipsel-linux-gnu; fi
ulimit -t 120
. "$here/flags.sh"
parse_flags "${FLAGS:-}"
ill() {
  if [[ $mode == --class ]]; then echo "not well defined: $1"; exit 0; fi
  exit 1
}
# ref LEVEL: the reference's output and status in ref-LEVEL.out.
ref() {
  $cc -"$1" $ref_flags -w -I"$inc" prog.c -o "ref-$1" > /dev/null 2>&1 || ill "the reference at -$1 does not build"
  timeout -k 1 "$t" "$qemu" -L "$sysroot" "./ref-$1" > "ref-$1.out" 2> /dev/null || ill "the reference at -$1 fails"
  echo "status 0" >> "ref-$1.out"
}

# A convcheck class shows without running anything: looked for first.
if [[ $mode != --class && $WANT == WRONG$'\t'convcheck* ]]; then
  line=$(NORUN=1 bash "$here/cell.sh" prog.c "$LEVEL" "$KIND" "$ORDER" cell /dev/null)
  [[ $(printf '%s\n' "$line" | cut -f1,2) == "$WANT" ]] || exit 1
fi
ref O0
line=$(TIMEOUT=$t bash "$here/cell.sh" prog.c "$LEVEL" "$KIND" "$ORDER" cell ref-O0.out)
[[ $mode == --class || $(printf '%s\n' "$line" | cut -f1,2) == "$WANT" ]] || exit 1
gcc -O1 -c -o /dev/null -w -Werror=uninitialized -Werror=maybe-uninitialized -Werror=return-type \
  -Werror=implicit-function-declaration -Werror=implicit-int -Werror=int-conversion \
  -Werror=incompatible-pointer-types -I"$inc" prog.c > warn.txt 2>&1 ||
  ill "gcc warns: $(grep -m1 'error:' warn.txt)"
gcc -O0 -w -fsanitize=address,undefined -fno-sanitize-recover=all -I"$inc" prog.c -o host > host.txt 2>&1 ||
  ill "the sanitizers' build fails"
ASAN_OPTIONS=detect_leaks=0 timeout -k 1 "$t" ./host > host.out 2> host.err || ill "the sanitizers' run fails"
[[ -s host.err ]] && ill "the sanitizers say: $(head -1 host.err)"
if [[ $LEVEL != O0 ]]; then
  ref "$LEVEL"
  cmp -s ref-O0.out "ref-$LEVEL.out" || ill "the references of -O0 and -$LEVEL differ"
fi
[[ $mode == --class ]] && printf '%s\n' "$line"
exit 0
