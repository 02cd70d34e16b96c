#!/bin/bash
# selftest.sh: the tester's own verdicts, on a small C program of ours
# (no csmith needed) whose behaviour its argument-free main picks from a
# file: cell.sh must say agree when the output and status match, and name
# each way a cell can go wrong: other output, a crash, a hang, a link editor
# that refuses (its message's signature) or crashes, a convcheck finding.
# The tools come from the environment (TELMAR, CONVCHECK).  Big-endian.
set -u
here=$(cd "$(dirname "$0")" && pwd)
: "${TELMAR:?}" "${CONVCHECK:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/csmith-selftest.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
fail=0

# A checksum line as csmith prints it; MODE 1 crashes first, MODE 2 hangs.
cat > prog.c <<'EOF'
#include <signal.h>
#include <stdio.h>
static volatile int sink;
int main(void) {
  unsigned crc = 0;
  for (int i = 0; i < 100; ++i) crc = crc * 31u + (unsigned)i;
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
exit $fail
