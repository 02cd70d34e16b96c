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

# A checksum line as csmith prints it; MODE 1 crashes first (MODE 3 so
# without the C library's raise), MODE 2 hangs; FLIP changes the checksum.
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
#elif MODE == 3
  *(volatile int *)0 = 1;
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
  mips-linux-gnu-gcc -O1 $F -c "$here/over.c" -o start/over.o &&
  mips-linux-gnu-gcc -O2 -G0 $F -ffreestanding -c "$here/../minirt/minirt.c" -o start/minirt.o &&
  mips-linux-gnu-gcc -O2 -G0 $F -ffreestanding -c "$here/staticrt.c" -o start/staticrt.o || exit 2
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
# A line said again (once per procedure) counts once.
printf '#!/bin/bash\nfor m in "a: internal: op sync" "op sync" "a: internal: op sync"; do echo "$m" >&2; done\nexit 1\n' > again.sh
chmod +x again.sh
check "a line said again" $'refused\ta: internal: op sync op sync' TELMAR=$work/again.sh "$C" \
  $(cell prog0.o O1 exe eb c6b expect.txt)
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

# The static kind (no conversion: an object of any ISA, with our run-time)
# and the -r kind; -march reaches the cell's object.
check "static kind, MIPS II" agree "$T" "$C" FLAGS=-march=mips2 $(cell prog.c O2 static eb c11 expect.txt)
isa=$(mips-linux-gnu-readelf -A c11/p.o 2> /dev/null | sed -n 's/^ISA: *//p')
[[ $isa == MIPS2 ]] || { echo "FAIL the static cell's object is '$isa', not MIPS2"; fail=1; }
mips-linux-gnu-gcc -O1 $F -DMODE=3 -c prog.c -o prog3.o || exit 2
check "static kind, crash" $'WRONG\tcrash (signal 11)' "$T" "$C" $(cell prog3.o O1 static eb c12 expect.txt)
check "-r kind" agree "$T" "$C" $(cell prog0.o O1 r eb c13 expect.txt)
# A name the static run-time does not give is the run-time's lack.
cat > env.c <<'EOF'
#include <stdio.h>
#include <stdlib.h>
int main(void) { printf("%d\n", getenv("X") != 0); return 0; }
EOF
check "static kind, a name the run-time lacks" $'skip\tthe static run-time lacks getenv' "$T" "$C" \
  $(cell env.c O1 static eb c14 expect.txt)

# Refusals by ISA: a link editor that refuses every link but -r (made by
# the real one) with the message of a later ISA.  Right in a dynamic link of
# a MIPS II object; a refusal like any other for a MIPS I object, and in a
# static link, which converts nothing.
mips-linux-gnu-gcc -O1 ${F/mips1/mips2} -DMODE=0 -c prog.c -o prog2isa.o || exit 2
cat > isa.sh <<EOF
#!/bin/bash
[[ " \$* " == *" -r "* ]] && exec "$TELMAR" "\$@"
echo "$TELMAR: /x/p.o: MIPS2 code cannot be converted for a dynamic link (MIPS I code only: -march=mips1)" >&2
exit 1
EOF
chmod +x isa.sh
plain=$'refused\tF: MIPS2 code cannot be converted for a dynamic link (MIPS I code only: -march=mips1)'
byisa=$'refused\tby ISA: '${plain#refused$'\t'}
check "by ISA (exe, MIPS II)" "$byisa" TELMAR=$work/isa.sh "$C" $(cell prog2isa.o O1 exe eb c15 expect.txt)
check "by ISA (-r, MIPS II)" "$byisa" TELMAR=$work/isa.sh "$C" $(cell prog2isa.o O1 r eb c16 expect.txt)
check "not by ISA (exe, MIPS I)" "$plain" TELMAR=$work/isa.sh "$C" $(cell prog0.o O1 exe eb c17 expect.txt)
check "not by ISA (-r, MIPS I)" "$plain" TELMAR=$work/isa.sh "$C" $(cell prog0.o O1 r eb c17r expect.txt)
check "not by ISA (static, MIPS II)" "$plain" TELMAR=$work/isa.sh "$C" $(cell prog2isa.o O1 static eb c18 expect.txt)

# The table: a column of refusals by ISA, rows of the kinds that ran; such
# a refusal is no failure, any other is.
printf '1\tO1\tstatic\teb\tagree\t\t\t-march=mips2\n1\tO1\tr\teb\trefused\tby ISA: F: x\tm\t-march=mips2\n' > isares
out=$(python3 "$here/summary.py" isares)
st=$?
rows=$(grep -E '^-march=mips2 +-O1 ' <<< "$out" | tr -s ' ')
want=$'-march=mips2 -O1 static | 1 0 0 0 | 0 0 0 0\n-march=mips2 -O1 r | 0 1 0 0 | 0 0 0 0'
if [[ $st == 0 && $rows == "$want" ]] && grep -q '^flags .* by ISA refused' <<< "$out"; then
  echo "ok   table of refusals by ISA"
else echo "FAIL table of refusals by ISA: status $st, rows '$rows'"; fail=1; fi
printf '1\tO1\tr\teb\trefused\tF: x\tm\t-march=mips2\n' >> isares
if python3 "$here/summary.py" isares > /dev/null; then echo "FAIL a refusal not by ISA counts as no failure"; fail=1
else echo "ok   a refusal not by ISA is a failure"; fi

# run_seeds.sh's options reach every part: a stand-in for csmith writes a
# program that prints the ISA gcc compiled it for (__mips: 2 for MIPS II,
# 32 for the cross gcc's default), so the cells agree with the references
# only when -m reached both; -k, -l and -e name the cells.
mkdir -p fakebin fakeinc && : > fakeinc/csmith.h
cat > isaprog.c <<'EOF'
#include <stdio.h>
int main(void) { printf("checksum = %X\n", __mips); return 0; }
EOF
printf '#!/bin/bash\ncat %s\n' "$work/isaprog.c" > fakebin/csmith && chmod +x fakebin/csmith
PATH=$work/fakebin:$PATH CSMITH_INC=$work/fakeinc TELMAR=$TELMAR CONVCHECK=$CONVCHECK \
  bash "$here/run_seeds.sh" -j 2 --strict -o rs -m mips2 -k static -l O0 -e "eb el" 5 > rs.txt 2>&1
st=$?
got=$(sort rs/results | cut -f1-5,8 | tr '\t' ' ')
want=$'5 O0 static eb agree -march=mips2\n5 O0 static el agree -march=mips2'
if [[ $st == 0 && $got == "$want" ]]; then echo "ok   run_seeds.sh's ISA, kind, level and orders"
else echo "FAIL run_seeds.sh's ISA, kind, level and orders: status $st, '$got'"; cat rs.txt; fail=1; fi

# The atomics programs: every form in each, the same program for a seed,
# and one run through a static cell against the reference and the host.
python3 "$here/atomics.py" 4 > at4.c && python3 "$here/atomics.py" 4 | cmp -s - at4.c ||
  { echo "FAIL atomics.py 4 gives two programs"; fail=1; }
missing=
for f in __atomic_load_n __atomic_store_n __atomic_exchange_n __atomic_compare_exchange_n __atomic_load \
  __atomic_store __atomic_exchange __atomic_compare_exchange __atomic_fetch_ __atomic_test_and_set \
  __atomic_clear __atomic_thread_fence __atomic_signal_fence __sync_fetch_and_ __sync_bool_compare_and_swap \
  __sync_val_compare_and_swap __sync_lock_test_and_set __sync_lock_release __sync_synchronize atomic_load \
  atomic_store atomic_exchange atomic_compare_exchange_strong atomic_compare_exchange_weak atomic_fetch_ \
  atomic_flag_test_and_set atomic_flag_clear atomic_thread_fence atomic_signal_fence; do
  grep -q "\b$f" at4.c || missing+=" $f"
done
if [[ -z $missing ]]; then echo "ok   every atomic form"; else echo "FAIL atomics.py 4 lacks$missing"; fail=1; fi
TELMAR=$TELMAR CONVCHECK=$CONVCHECK bash "$here/run_seeds.sh" -j 1 --strict -o ra -k static -l O0 a4 > ra.txt 2>&1
st=$?
if [[ $st == 0 && $(cut -f1-5 ra/results | tr '\t' ' ') == "a4 O0 static eb agree" ]]; then echo "ok   an atomics program"
else echo "FAIL an atomics program: status $st"; cat ra.txt; fail=1; fi
exit $fail
