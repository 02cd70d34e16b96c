#!/bin/bash
# selftest.sh: the tester's own verdicts, on a small C program of ours
# (no csmith needed) whose behaviour its argument-free main picks from a
# file: cell.sh must say agree when the output and status match, and name
# each way a cell can go wrong: other output, a crash, a hang, a link editor
# that refuses (its message's signature) or crashes, a convcheck finding;
# and extra flags (FLAGS) must reach the cell's compilation and links and
# be named where a campaign names a cell.
# The tools come from the environment (TELMAR, CONVCHECK).  Big-endian.
set -u
here=$(cd "$(dirname "$0")" && pwd)
: "${TELMAR:?}" "${CONVCHECK:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/csmith-selftest.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
fail=0

# A checksum line as csmith prints it; MODE 1 crashes first, MODE 2 hangs;
# FLIP changes the checksum.
cat > prog.c <<'EOF'
#include <signal.h>
#include <stdio.h>
static volatile int sink;
int main(void) {
  unsigned crc = 0;
  for (int i = 0; i < 100; ++i) crc = crc * 31u + (unsigned)i;
#ifdef FLIP
  crc ^= 1;
#endif
#if MODE == 1
  raise(SIGSEGV);
#elif MODE == 2
  for (;;) sink++;
#endif
  printf("checksum = %X\n", crc);
  return 0;
}
EOF
# The same sum worked out by the host.
crc=0
for ((i = 0; i < 100; i++)); do crc=$(((crc * 31 + i) & 0xffffffff)); done
printf 'checksum = %X\nstatus 0\n' "$crc" > expect.txt
printf 'checksum = %X\nstatus 0\n' $((crc ^ 1)) > other.txt
# Compiled once each (cell.sh takes an object as it is).
F="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
for m in 0 1 2; do
  mips-linux-gnu-gcc -O1 $F -DMODE=$m -c prog.c -o prog$m.o || exit 2
done
mips-linux-gnu-gcc -O2 $F -DMODE=0 -Dmain=csmith_main -c prog.c -o progso.o || exit 2
mkdir start && mips-linux-gnu-gcc $F -c "$here/../../link/tests/gccfx/dynstart.S" -o start/dynstart.o &&
  mips-linux-gnu-gcc -O1 $F -c "$here/over.c" -o start/over.o || exit 2
export STARTDIR=$work/start

printf '#!/bin/bash\necho "telmar: /x/y/p.o: procedure func_12 at 0x4000: no register for 3 words" >&2\nexit 1\n' > refuse.sh
printf '#!/bin/bash\nkill -SEGV $$\n' > crash.sh
printf '#!/bin/bash\necho "p.o: procedure at 0x400100 (word 7): register s1 differs at the return (original atom5(1), converted atom6(1)); original word 9 \\"jr ra\\""\nexit 1\n' > finding.sh
chmod +x refuse.sh crash.sh finding.sh

# check NAME WANT [VAR=VALUE...] -- CELL ARGS: the line's first two fields.
check() {
  local name=$1 want=$2 got
  shift 2
  got=$(env "$@" | cut -f1,2)
  if [[ $got == "$want" ]]; then echo "ok   $name"
  else echo "FAIL $name: '$got', not '$want'"; fail=1; fi
}
cell() { echo bash "$here/cell.sh" "$@"; }
T=TELMAR=$TELMAR C=CONVCHECK=$CONVCHECK
check "agree (exe)" agree "$T" "$C" $(cell prog0.o O1 exe eb c1 expect.txt)
check "agree (so)" agree "$T" "$C" $(cell progso.o O2 so eb c2 expect.txt)
check "other output" $'WRONG\twrong output' "$T" "$C" $(cell prog0.o O1 exe eb c3 other.txt)
check "crash" $'WRONG\tcrash (signal 11)' "$T" "$C" $(cell prog1.o O1 exe eb c4 expect.txt)
check "hang" $'WRONG\thang' TIMEOUT=2 "$T" "$C" $(cell prog2.o O1 exe eb c5 expect.txt)
check "refusal" $'refused\tF: procedure X at N: no register for N words' TELMAR=$work/refuse.sh "$C" \
  $(cell prog0.o O1 exe eb c6 expect.txt)
check "link editor crash" $'WRONG\ttelmar crash (signal 11)' TELMAR=$work/crash.sh "$C" \
  $(cell prog0.o O1 exe eb c7 expect.txt)
check "convcheck finding" $'WRONG\tconvcheck: register s1 differs at the return' "$T" CONVCHECK=$work/finding.sh \
  $(cell progso.o O2 so eb c8 expect.txt)

# gcc's clones of a procedure fail in the procedure's class.
got=$(python3 "$here/signature.py" "telmar: /x/p.o: procedure func_39.constprop.0.isra.0 at 0x40: no register")
if [[ $got == "F: procedure X at N: no register" ]]; then echo "ok   a clone's class"
else echo "FAIL a clone's class: '$got'"; fail=1; fi

# Extra flags: gcc's part compiles the source (FLIP gives other.txt's sum),
# csmith's part is not given to gcc, and the cell's folder names them.
check "flags reach the cell" agree "$T" "$C" FLAGS="-DFLIP csmith --float" $(cell prog.c O1 exe eb c9 other.txt)
[[ $(cat c9/flags 2> /dev/null) == "-DFLIP csmith --float" ]] || { echo "FAIL the cell's folder does not name its flags"; fail=1; }
# The stack protector's guard is glibc's dynamic linker's: a program that
# reads it links ld.so.1 (without it the guard is left unresolved).
check "stack protector" agree "$T" "$C" FLAGS=-fstack-protector-all $(cell prog.c O1 exe eb c10 expect.txt)
# The reference drops -G (no small data in position-independent code);
# csmith's options are csmith's alone.
. "$here/flags.sh"
parse_flags "-G 64 -g -G0 csmith --float" "--max-funcs 4"
got="$gcc_flags|$ref_flags|$csmith_flags|$flags_id|$flags_dir"
want="-G 64 -g -G0|-g|--float --max-funcs 4|-G 64 -g -G0 csmith --float --max-funcs 4|G_64_g_G0_csmith_float_max-funcs_4"
if [[ $got == "$want" ]]; then echo "ok   flags split"; else echo "FAIL flags split: '$got', not '$want'"; fail=1; fi
# A campaign's table has a row per set of flags, level and kind.
printf '1\tO1\texe\teb\tagree\n1\tO1\texe\teb\tWRONG\twrong output\tx\t-g\n' > results
row=$(python3 "$here/summary.py" results | grep -E '^-g +-O1 +exe ' | tr -s ' ')
if [[ $row == "-g -O1 exe | 0 0 1 | 0 0 0" ]]; then echo "ok   table row of a set of flags"
else echo "FAIL table row of a set of flags: '$row'"; fail=1; fi
exit $fail
