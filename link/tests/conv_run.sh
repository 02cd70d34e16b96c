#!/bin/bash
# Converted code end to end: hand-written programs whose text carries no
# relocation, linked by telmar into dynamic executables (rescheduled and
# with -noreorg), exit under qemu as the same objects linked statically by
# GNU ld; the converted text read by objdump shows the frame growth, the gp
# slot, the moved stack displacements, the calls through t9, the gp entry
# sequences (computing the output's gp) and every branch landing where it
# aimed; a start routine setting gp from _gp after its entry sequence did;
# the call stubs of a shared object's procedures; the failures (status 1,
# no output, the object and the procedure named) for a frame released but
# never allocated and for a frame sequence that cannot be followed.
set -u
telmar=$1 src=$2 pellow=$3
root=/usr/mips-linux-gnu
fail=0
bad() { echo "FAIL: $*"; fail=1; }
# The instructions of a disassembly, "address: operation operands".
dis() {
  mips-linux-gnu-objdump -d --no-show-raw-insn "$1" |
    awk '/^ *[0-9a-f]+:\t/ { sub(/^ */, ""); gsub(/[ \t]+/, " "); sub(/ <.*/, ""); print }'
}
H='function hx(s,  i, v) { s = tolower(s); sub(/^0x/, "", s); v = 0
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v }'

for f in fact frames calls warn bad lib stubs gpstart; do
  mips-linux-gnu-as -mips1 -mdebug -o $f.o "$src/$f.s" || bad "as $f.s"
done
for f in fact frames calls; do
  mips-linux-gnu-readelf -r $f.o | grep -q '^There are no relocations in this file.$' ||
    bad "$f.o has relocations"
done

# ---- the programs run as GNU ld's static links do ----
# CONV_ALL=1 (by hand) adds the other rescheduling modes and the hazard
# check of every output.
modes=("" -noreorg)
[ -n "${CONV_ALL:-}" ] && { modes+=(-reorg1 -remove -noremove -noro); . "$(dirname "$0")/conv_hazards.sh"; }
for f in fact frames calls; do
  mips-linux-gnu-ld -e __start -o $f.gnu $f.o || bad "ld $f"
  qemu-mips ./$f.gnu; want=$?
  for mode in "${modes[@]}"; do
    out=$f${mode:-.re}
    args=($mode); [ "$mode" = -noro ] && args+=($f.o)
    "$telmar" -elf "${args[@]}" -I /lib/ld.so.1 -e __start -o $out $f.o > link.txt 2>&1 ||
      { bad "telmar $mode $f"; cat link.txt; }
    [ -s link.txt ] && { bad "telmar $mode $f says"; cat link.txt; }
    qemu-mips -L $root ./$out; got=$?
    [ "$got" = "$want" ] || bad "$out exits $got, GNU ld's $want"
    if [ -n "${CONV_ALL:-}" ]; then h=$(hazards $out all); [ "$h" = 0 ] || bad "$out: GNU as adds $h words"; fi
  done
done
[ "$want" = 112 ] || bad "calls.gnu exits $want"

# ---- the converted text (without rescheduling) ----
# A window of the disassembly: the n lines from the first that holds text.
win() {
  awk -v t="$2" -v n="$3" '{ sub(/^[0-9a-f]+: /, "") }
    index($0, t) == 1 { on = 1 } on && k < n { print; k++ }' "$1" | tr '\n' ';'
}
for f in fact frames calls; do dis $f-noreorg > $f.dis; done
expect() { [ "$(win $1.dis "$2" $3)" = "$4" ] || bad "$1 at '$2': $(win $1.dis "$2" $3), want $4"; }
# The frame of 32 bytes with $ra at 20 (gp slot 24): the frame and its
# release grow by 16, gp is stored after the allocation, 20 stays, 28 and
# -8 move up by 16; 0x7ff0, which no displacement reaches 16 bytes higher,
# is loaded through its own register set to sp + 16.
expect fact 'sw ra,20(sp)' 1 'sw ra,20(sp);'
expect fact 'sw t0,44(sp)' 1 'sw t0,44(sp);'
[ "$(grep -B2 ' sw ra,20(sp)$' fact.dis | cut -d' ' -f2- | tr '\n' ';')" = "addiu sp,sp,-48;sw gp,24(sp);sw ra,20(sp);" ] ||
  bad "fact: the allocation of the frame with ra at 20"
expect fact 'sw t0,8(sp)' 1 'sw t0,8(sp);'
expect fact 'addiu t1,sp,16' 5 'addiu t1,sp,16;lw t1,32752(t1);lw t0,44(sp);lw t1,8(sp);lw t2,20(sp);'
[ "$(grep -c 'addiu sp,sp,48$' fact.dis)" = 3 ] || bad "fact: three releases of +48"
[ "$(grep -c 'addiu sp,sp,-32$\|addiu sp,sp,32$' fact.dis)" = 0 ] || bad "fact: a frame of 32 left"
# The allocation in the delay slot goes before the branch with the gp
# store; the slot becomes a nop.  (The recursive bal before it stays
# direct, with gp reloaded after its delay slot.)  The branch lands on the
# store of ra, wherever that now is.
ra_at=$(grep -A3 ': b ' fact.dis | awk -F: '/sw ra,28\(sp\)/ { print $1; exit }')
[ "$(grep -B2 -A2 ': b ' fact.dis | cut -d' ' -f2- | tr '\n' ';')" = \
  "addiu sp,sp,-48;sw gp,32(sp);b $ra_at;nop;sw ra,28(sp);" ] || bad "fact: the allocation in a delay slot"
[ "$(grep -A1 ': addiu a0,a0,-1$' fact.dis | sed -n 2p | cut -d' ' -f2-)" = "lw gp,32(sp)" ] ||
  bad "fact: no gp reload after the recursive bal"
# The large frame: 16 more through the register before the subu and the addu.
expect frames 'lui t0,0x1' 5 'lui t0,0x1;ori t0,t0,0x20;addiu t0,t0,16;subu sp,sp,t0;sw gp,32(sp);'
[ "$(grep -c 'addiu t0,t0,16' frames.dis)" = 2 ] || bad "frames: the release of the large frame"
# The dynamic allocation: the frame register is sp + 16, its slots below the
# gp slot move down by 16, gp is stored through it after the allocation,
# and sp comes back 16 below it.
expect frames 'move s8,sp' 4 'move s8,sp;addiu s8,s8,16;li t4,9;sw t4,4(s8);'
expect frames 'sll t0,a0,0x2' 3 'sll t0,a0,0x2;subu sp,sp,t0;sw gp,16(s8);'
expect frames 'lw t3,4(s8)' 2 'lw t3,4(s8);lw t5,32(s8);'
expect frames 'move sp,s8' 2 'move sp,s8;addiu sp,sp,-16;'
# jalr on t0: the call goes through t9 after its delay-slot instruction and
# gp comes back from its slot; jalr on t9 only reloads gp.
expect calls 'move v0,zero' 6 'move v0,zero;nop;move a0,s0;jalr t0;addiu t9,t0,0;lw gp,32(sp);'
expect calls 'jalr t9' 3 'jalr t9;li a0,50;lw gp,32(sp);'

# gp entry sequences: three words from t9 in the address-taken procedures,
# six through a bal in the others; each computes the output's gp.
gp=$(mips-linux-gnu-readelf -A fact-noreorg | awk '/Canonical gp value/ { print $NF }')
for f in fact frames calls; do
  mips-linux-gnu-objdump -d $f-noreorg | awk "$H"'
    function s16(v) { return v >= 32768 ? v - 65536 : v }
    /^ *[0-9a-f]+:\t/ { n++; sub(/:/, "", $1); a[n] = hx($1); w[n] = $3 " " $4 }
    END {
      for (k = 1; k <= n; k++) {
        if (w[k] ~ /^lui gp,/ && w[k+1] ~ /^addiu gp,gp,/ && w[k+2] == "addu gp,gp,t9") {
          split(w[k], x, ","); split(w[k+1], y, ",")
          printf "3 %x\n", (hx(x[2]) * 65536 + s16(y[3] + 0) + a[k]) % 4294967296
        }
        if (w[k] == "addiu t9,ra,0" && w[k+1] ~ /^bal / && w[k+4] == "addu gp,gp,ra" && w[k+5] == "addiu ra,t9,0") {
          split(w[k+2], x, ","); split(w[k+3], y, ",")
          printf "6 %x\n", (hx(x[2]) * 65536 + s16(y[3] + 0) + a[k+1] + 8) % 4294967296
        }
      }
    }' > $f.gp
  awk -v gp="$gp" '$2 != gp { print "gp entry computes", $2 }' $f.gp > gpbad.txt
  [ -s gpbad.txt ] && { bad "$f: gp entries against $gp"; cat gpbad.txt; }
done
[ "$(cut -d' ' -f1 fact.gp | tr '\n' ' ')" = "6 3 " ] || bad "fact: entries $(cut -d' ' -f1 fact.gp | tr '\n' ' ')"
[ "$(cut -d' ' -f1 frames.gp | tr '\n' ' ')" = "6 3 3 " ] || bad "frames: entries $(cut -d' ' -f1 frames.gp | tr '\n' ' ')"
[ "$(cut -d' ' -f1 calls.gp | tr '\n' ' ')" = "6 3 3 " ] || bad "calls: entries $(cut -d' ' -f1 calls.gp | tr '\n' ' ')"
# A bal to an address-taken entry and a branch to the own entry skip it.
down=$(mips-linux-gnu-nm calls-noreorg | awk '$3 == "down" { print $1 }')
fact=$(mips-linux-gnu-nm fact-noreorg | awk '$3 == "fact" { print $1 }')
grep -q " bgtz a0,$(printf %x $((0x$down + 12)))\$" calls.dis || bad "calls: the loop to down's entry"
[ "$(grep -c " bal $(printf %x $((0x$fact + 12)))\$" fact.dis)" = 2 ] || bad "fact: the calls of fact past its entry"

# Every branch lands on the instruction it aimed at: the k-th branch of the
# output (less the entry sequences' bal) reaches the operation and first
# operand that the k-th branch of the input reached, or the words placed
# before it (at most three); a call may land on the six-word entry sequence
# that computes gp in front of the procedure it calls.
targets() {
  mips-linux-gnu-objdump -d --no-show-raw-insn "$1" | awk -v span=$2 "$H"'
    function what(a) { return (op[a] ~ /^(b|j)/) ? op[a] : op[a] " " arg[a] }
    /^ *[0-9a-f]+:\t/ { sub(/:/, "", $1); a = hx($1); op[a] = $2; split($3, r, ","); arg[a] = r[1]
                        at[++n] = a; w[n] = $2 " " $3 }
    END {
      for (k = 1; k <= n; k++) {
        if (w[k] !~ /^(b|beq|bne|beqz|bnez|blez|bgtz|bltz|bgez|bal|bltzal|bgezal) /) continue
        if (w[k-1] == "addiu t9,ra,0") continue
        m = split(w[k], f, /[ ,]/); t = hx(f[m]); s = what(t)
        for (i = 1; i < span; i++) s = s "|" what(t + 4 * i)
        if (span > 1 && w[k] ~ /^(bal|bgezal|bltzal) / && op[t] == "addiu" && arg[t] == "t9" &&
            op[t + 4] == "bal" && op[t + 20] == "addiu" && arg[t + 20] == "ra") s = s "|" what(t + 24)
        print s
      }
    }'
}
for f in fact frames calls; do
  targets $f.o 1 > in.txt
  targets $f-noreorg 4 > out.txt
  [ -s in.txt ] || bad "$f: no branches"
  [ $(wc -l < in.txt) = $(wc -l < out.txt) ] || bad "$f: $(wc -l < in.txt) branches in, $(wc -l < out.txt) out"
  paste -d'\n' in.txt out.txt | awk 'NR % 2 { want = $0; next }
    { n = split($0, c, "|"); ok = 0; for (i = 1; i <= n; i++) if (c[i] == want) ok = 1
      if (!ok) print "branch", NR / 2, "aimed at", want, "lands on", $0 }' > land.txt
  [ -s land.txt ] && { bad "$f: branch targets"; cat land.txt; }
done

# The procedure descriptors and local symbols follow the code: each
# procedure starts where its converted first words are, and fact's frame
# (32 bytes, $ra at -4) holds the 16 bytes of the gp slot below its saved
# registers.
"$pellow" -P fact-noreorg | awk 'NF >= 9 && $2 ~ /^0x/ { print $1, $2, $7, $8 }' > pd.txt
slots=$(grep -B1 ' sw gp,24(sp)$' fact.dis | head -1 | cut -d: -f1)
dslot=$(grep -B2 ': b ' fact.dis | head -1 | cut -d: -f1)
want=$(printf '__start 0x%08x 0 0;fact 0x%08x -20 48;slots 0x%08x 0 0;dslot 0x%08x 0 0;' \
  0x$(mips-linux-gnu-nm fact-noreorg | awk '$3 == "__start" { print $1 }') 0x$fact 0x$slots 0x$dslot)
[ "$(tr '\n' ';' < pd.txt)" = "$want" ] || bad "procedure descriptors $(tr '\n' ';' < pd.txt), want $want"
"$pellow" -t fact-noreorg | awk '$2 ~ /^L(fact|slots|dslot)$/ { print $2, $3 }' | tr '\n' ';' > labels.txt
[ "$(cat labels.txt)" = "$(printf 'Lfact 0x%08x;Lslots 0x%08x;Ldslot 0x%08x;' 0x$fact 0x$slots 0x$dslot)" ] ||
  bad "labels $(cat labels.txt)"

# ---- a start routine that sets gp from _gp ----
# Its entry sequence and its own lui and addiu both give the output's gp.
"$telmar" -elf -I /lib/ld.so.1 -e __start -o gpstart gpstart.o > link.txt 2>&1 || { bad "telmar gpstart"; cat link.txt; }
qemu-mips -L $root ./gpstart; st=$?
[ "$st" = 0 ] || bad "gpstart: the entry sequence and _gp differ"
[ "$(mips-linux-gnu-objdump -d gpstart | awk '/<__start>:/ { on = 1; next }
    on { sub(/,[-0-9a-fx]*$/, "", $4); if ($3 == "bal") $4 = ""; print $3 " " $4; if (++n == 7) exit }' | tr '\n' ';')" = \
  "addiu t9,ra;bal ;lui gp;addiu gp,gp;addu gp,gp,ra;addiu ra,t9;move s0,gp;" ] ||
  bad "gpstart: no six-word entry"

# ---- call stubs for a shared object's procedures ----
"$telmar" -elf -shared -o libfx.so lib.o > link.txt 2>&1 || { bad "telmar libfx.so"; cat link.txt; }
"$telmar" -elf -I /lib/ld.so.1 -e __start -o stubs stubs.o libfx.so > link.txt 2>&1 ||
  { bad "telmar stubs"; cat link.txt; }
qemu-mips -L $root -E LD_LIBRARY_PATH="$PWD" ./stubs; st=$?
[ "$st" = 3 ] || bad "stubs exits $st"
res=$(mips-linux-gnu-readelf -A stubs | awk '/Lazy resolver/ { sub(/\(gp\)/, "", $2); print $2 }')
mips-linux-gnu-readelf -W --dyn-syms stubs | awk '$7 == "UND" && $4 == "FUNC" { sub(":", "", $1); print $2, $1, $8 }' > und.txt
[ "$(awk '{ print $3 }' und.txt | tr '\n' ' ')" = "libfn libfn2 " ] || bad "stub symbols: $(cat und.txt)"
first=$(head -1 und.txt | cut -d' ' -f1)
word() { mips-linux-gnu-objdump -d -z --start-address=$(($1)) --stop-address=$(($1 + 16)) stubs | awk '/^ *[0-9a-f]+:\t/ { print $2 }' | tr '\n' ' '; }
[ "$(word $((0x$first - 16)))" = "03e00008 00000000 00000000 00000000 " ] || bad "stub 0: $(word $((0x$first - 16)))"
k=0
while read -r value index name; do
  k=$((k + 1))
  [ $((0x$value)) = $((0x$first + 16 * (k - 1))) ] || bad "$name's stub at $value"
  want=$(printf '%08x 03e07821 0320f809 %08x ' $((0x8f990000 + (res & 0xffff))) $((0x24180000 + index)))
  [ "$(word $((0x$value)))" = "$want" ] || bad "$name's stub $(word $((0x$value))), want $want"
done < und.txt
[ $k = 2 ] || bad "$k stubs"

# ---- a frame released but never allocated; one allocated twice ----
rm -f warn badout
"$telmar" -elf -I /lib/ld.so.1 -e __start -o warn warn.o > link.txt 2>&1; st=$?
[ $st = 1 ] || bad "warn.o links with status $st"
[ "$(tail -1 link.txt)" = "cannot picify routine which increments sp and doesn't decrment it in object warn.o, procedure odd" ] ||
  { bad "warn.o message"; cat link.txt; }
[ -e warn ] && bad "output left after the release without allocation"
"$telmar" -elf -I /lib/ld.so.1 -e __start -o badout bad.o > link.txt 2>&1; st=$?
[ $st = 1 ] || bad "bad.o links with status $st"
[ "$(tail -1 link.txt)" = "ABI incompatible stack frame instruction sequence in object bad.o, procedure __start, instruction 0x27bdfff0: a write to sp changes the frame's size" ] ||
  { bad "bad.o message"; cat link.txt; }
[ -e badout ] && bad "output left after the failure"
# Tracing names the failed check instead.
"$telmar" -elf -v_file bad.o -I /lib/ld.so.1 -e __start -o badout bad.o > link.txt 2>&1
grep -q '^assertion failed: p->sp_state == BEFORE_SP_CHANGED at conv_process.cpp line [0-9]*$' link.txt ||
  { bad "traced failure"; cat link.txt; }
exit $fail
