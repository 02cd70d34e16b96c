#!/bin/bash
# Jump optimisation end to end: telmar -elf -non_shared -jmpopt on objects
# from GNU as whose jal and j delay slots hold nops.  objdump shows each
# such jump aimed at its destination + 4 with the destination's first
# instruction in its slot, and every other jump as it was (destination
# starting with a branch, busy slot, destination outside the text); the
# program prints under qemu-mips what the plain link and GNU ld's link
# print.  -g1 turns the option off; text read under -i stays in .init.
set -u
telmar=$1 elfpatch=$2 src=$3
cc="mips-linux-gnu-gcc -c -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug"
fail=0
for f in main procs; do $cc "$src/$f.S" -o $f.o || exit 1; done

link() {  # output, options...
  local out=$1; shift
  rm -f "$out" "$out.dis"
  if ! "$telmar" -elf -non_shared -e __start -o "$out" "$@" > "$out.log" 2>&1; then
    echo "FAIL: telmar $*"; cat "$out.log"; fail=1; return 1
  fi
}
link opt.exe -jmpopt main.o procs.o || exit 1
link plain.exe main.o procs.o || exit 1
mips-linux-gnu-ld -e __start main.o procs.o -o gnu.exe || exit 1

sym() { mips-linux-gnu-nm "$1" | awk -v s="$2" '$3 == s { print $1 }'; }
# The instruction at an address: "mnemonic operands", a jump's target as hex.
insn() {
  [ -s "$1.dis" ] || mips-linux-gnu-objdump -d --no-show-raw-insn "$1" > "$1.dis"
  awk -v a="$(printf '%x' "$2")" '$1 == a ":" { $1 = ""; sub(/^ /, ""); sub(/ <.*/, ""); print; exit }' "$1.dis"
}
expect() {  # exe, address, wanted, what
  local got
  got=$(insn "$1" "$2" | tr '\t' ' ')
  if [ "$got" != "$3" ]; then echo "FAIL $4: at $(printf %x "$2") '$got', wanted '$3'"; fail=1; fi
}

s=$((16#$(sym opt.exe __start)))
fa=$((16#$(sym opt.exe f_addiu)))
fb=$((16#$(sym opt.exe f_branch)))
# The output keeps no local symbols: tail and back by their place in main.S.
tail_=$((s + 112))
back=$((s + 64))
hex() { printf '%x' "$1"; }
# jal f_addiu, slot nop: aimed one further, the addiu in the slot.
expect opt.exe $((s + 8)) "jal $(hex $((fa + 4)))" "jal with empty slot"
expect opt.exe $((s + 12)) "li v0,3" "slot of the first jal"
# jal f_branch: its destination starts with a branch.
expect opt.exe $((s + 24)) "jal $(hex "$fb")" "jal to a branch"
expect opt.exe $((s + 28)) "nop" "slot of the jal to a branch"
# jal f_addiu with a busy slot.
expect opt.exe $((s + 40)) "jal $(hex "$fa")" "jal with busy slot"
expect opt.exe $((s + 44)) "li v0,9" "busy slot"
# j tail: a local jump.
expect opt.exe $((s + 56)) "j $(hex $((tail_ + 4)))" "local j"
expect opt.exe $((s + 60)) "lui t1,0x1" "slot of the local j"
# jal datum: its destination is not text.
expect opt.exe $((tail_ - 8)) "$(insn plain.exe $((tail_ - 8)) | tr '\t' ' ')" "jal outside the text"
expect opt.exe $((tail_ - 4)) "nop" "slot of the jal outside the text"
# j back at the end: aimed past back's first instruction.
expect opt.exe $((tail_ + 4)) "j $(hex $((back + 4)))" "j back"
expect opt.exe $((tail_ + 8)) "li t0,10" "slot of j back"
# The plain link keeps every nop.
expect plain.exe $((s + 8)) "jal $(hex "$fa")" "plain link"
expect plain.exe $((s + 12)) "nop" "plain link's slot"

# telmar's programs carry the ABI-flags record qemu chooses the FPU model by.
for e in opt plain; do mips-linux-gnu-readelf -l $e.exe | grep -q " ABIFLAGS " || { echo "FAIL: $e has no ABI flags"; fail=1; }; done
qemu-mips ./gnu.exe > gnu.out; gs=$?
for e in opt plain; do
  qemu-mips ./$e.exe > $e.out; st=$?
  if ! cmp -s gnu.out $e.out || [ $st != $gs ]; then echo "FAIL: $e.exe exits $st (GNU's $gs)"; od -c $e.out | head -3; fail=1; fi
done
[ "$(cat gnu.out)" = CJC ] || { echo "FAIL: GNU's program printed $(od -c gnu.out)"; fail=1; }

# -g1 after -jmpopt turns it off: the text is the plain link's.
link g1.exe -jmpopt -g1 main.o procs.o
dis() { mips-linux-gnu-objdump -d --no-show-raw-insn "$1" | tail -n +4; }
if ! cmp -s <(dis g1.exe) <(dis plain.exe); then echo "FAIL: -g1 left -jmpopt on"; fail=1; fi

# procs.o read under -i: its text is in .init, main's jal to it stays.
link init.exe -jmpopt main.o -i procs.o
if ! mips-linux-gnu-objdump -d -j .init --no-show-raw-insn init.exe | grep -q 'li	v0,3'; then
  echo "FAIL: f_addiu is not in .init"; fail=1
fi
fi_=$((16#$(sym init.exe f_addiu)))
si=$((16#$(sym init.exe __start)))
expect init.exe $((si + 8)) "jal $(hex "$fi_")" "jal into .init"
expect init.exe $((si + 12)) "nop" "slot of the jal into .init"
[ $fail = 0 ] && echo "jump optimisation agrees"
exit $fail
