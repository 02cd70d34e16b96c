# The ABI-flags record of telmar's programs: merged from the inputs' own
# records as GNU ld merges them (readelf -A of GNU ld's link of the same
# objects is the reference), derived from the ISA flags of objects without
# one (double-precision FP ABI, 32-bit registers), and conflicting FP ABIs
# refused with both objects named.  Then the readers keep reading such a
# program: the dumper, size, strip (whose output still runs) and zalto
# (whose instrumented copy keeps the record).
set -u
telmar=$1 pellow=$2 size=$3 strip=$4 zalto=$5 src=$6 rtsrc=$7 startsrc=$8
fail=0
bad() { echo "FAIL $*"; fail=1; }
flags="-mno-abicalls -fno-pic -ffreestanding"
cc=mips-linux-gnu-gcc
abi() { mips-linux-gnu-readelf -A "$1" | grep -E '^(ISA|GPR size|CPR1 size|CPR2 size|FP ABI|ISA Extension|FLAGS 1|FLAGS 2):'; }

# Merged: gcc's default (MIPS32r2, FP ABI xx) and -march=mips1 -mfp32
# (double), alone and together.
$cc $flags -c "$startsrc" -o start.o || exit 1
for set in default mips1 mixed; do
  case $set in
    default) pf="-O2" hf="-O2" ;;
    mips1) pf="-O2 -march=mips1 -mfp32" hf="$pf" ;;
    mixed) pf="-O2" hf="-O2 -march=mips1 -mfp32" ;;
  esac
  $cc $pf $flags -c "$src/prog.c" -o prog_$set.o && $cc $hf $flags -c "$src/helper.c" -o helper_$set.o &&
    $cc $hf $flags -c "$rtsrc" -o rt_$set.o || exit 1
  objs="start.o prog_$set.o helper_$set.o rt_$set.o"
  mips-linux-gnu-ld -e __start $objs -o gnu_$set || exit 1
  rm -f t_$set
  "$telmar" -elf -non_shared -e __start -o t_$set $objs > link.txt 2>&1 || { bad "$set: link"; cat link.txt; continue; }
  [ "$(abi t_$set)" = "$(abi gnu_$set)" ] || { bad "$set: record"; diff <(abi gnu_$set) <(abi t_$set); }
  [ "$(qemu-mips ./t_$set)" = "$(qemu-mips ./gnu_$set)" ] || bad "$set: program output"
done

# Derived: objects whose record was taken away; MIPS II from e_flags.
for f in prog helper; do
  $cc -O0 -march=mips2 -mfp32 $flags -c "$src/$f.c" -o $f.o && mips-linux-gnu-objcopy -R .MIPS.abiflags $f.o $f.o || exit 1
done
$cc -O0 -march=mips2 -mfp32 $flags -c "$rtsrc" -o rt.o && mips-linux-gnu-objcopy -R .MIPS.abiflags rt.o rt.o || exit 1
$cc -march=mips2 $flags -c "$startsrc" -o start2.o && mips-linux-gnu-objcopy -R .MIPS.abiflags start2.o start2.o || exit 1
rm -f derived
if "$telmar" -elf -non_shared -e __start -o derived start2.o prog.o helper.o rt.o > link.txt 2>&1; then
  a=$(abi derived)
  grep -q '^ISA: MIPS2$' <<< "$a" || bad "derived: ISA $(grep '^ISA' <<< "$a")"
  grep -q '^FP ABI: Hard float (double precision)$' <<< "$a" || bad "derived: $(grep 'FP ABI' <<< "$a")"
  grep -q '^GPR size: 32$' <<< "$a" && grep -q '^CPR1 size: 32$' <<< "$a" || bad "derived: register sizes"
  [ "$(qemu-mips ./derived)" = "$(qemu-mips ./gnu_mips1)" ] || bad "derived: program output"
else
  bad "derived: link"; cat link.txt
fi

# Soft float beside hard float: refused, both objects named, no output.
$cc -O1 -msoft-float $flags -c "$src/helper.c" -o soft.o || exit 1
rm -f conflict
"$telmar" -elf -non_shared -e __start -o conflict start.o prog_default.o soft.o rt_default.o > conflict.txt 2>&1
st=$?
[ $st = 1 ] || bad "conflict: status $st"
grep -q "floating-point ABI soft of soft.o conflicts with floating-point ABI xx of " conflict.txt ||
  { bad "conflict: message"; cat conflict.txt; }
[ -e conflict ] && bad "conflict: output left"

# The readers.
p=t_default
"$pellow" -h $p > pellow.txt 2>&1 || { bad "pellow -h"; head -5 pellow.txt; }
grep -q '^	\.MIPS\.ab ' pellow.txt || bad "pellow -h names no .MIPS.abiflags"
"$size" $p > size.txt 2>&1 || { bad "size"; cat size.txt; }
cp $p stripped
"$strip" stripped > strip.txt 2>&1 || { bad "strip"; cat strip.txt; }
mips-linux-gnu-readelf -l stripped | grep -q " ABIFLAGS " || bad "strip lost PT_MIPS_ABIFLAGS"
[ "$(qemu-mips ./stripped)" = "$(qemu-mips ./$p)" ] || bad "stripped program output"
"$zalto" $p -quiet > zalto.txt 2>&1 || { bad "zalto"; cat zalto.txt; }
[ -e $p.zalto ] && mips-linux-gnu-readelf -l $p.zalto | grep -q " ABIFLAGS " || bad "zalto's program has no ABI flags"
[ $fail = 0 ] && echo "ABI flags: 3 merges, 1 derivation, 1 conflict, 4 readers"
exit $fail
