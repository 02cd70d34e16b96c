# Static links of gcc objects as gcc writes them by default (no .mdebug,
# main in .text.startup at -O2, strings and constants in mergeable
# .rodata.* sections, doubles passed in FP registers, switch tables), at
# -O0, -O1 and -O2 in both byte orders: telmar alone links them with a start
# routine and a freestanding run-time compiled the same way; each program
# runs under qemu and must print and exit as GNU ld's link of the same
# objects does.  telmar's program carries its own ABI flags (no patching).
# At -O2 the objects are also linked with .mdebug tables.
# Then the refusals: a constructor's .init_array, and a PIC object's
# R_MIPS_GOT16, each with its message, status 1 and no output.
set -u
telmar=$1 src=$2 rtsrc=$3 startsrc=$4
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
flags="-mno-abicalls -fno-pic -ffreestanding"
for order in eb el; do
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc; gld=mips-linux-gnu-ld; q=qemu-mips
  else cc=mipsel-linux-gnu-gcc; gld=mipsel-linux-gnu-ld; q=qemu-mipsel; fi
  $cc $flags -c "$startsrc" -o start_$order.o || exit 1
  # The last also with .mdebug tables, whose externals in .text.startup
  # count from that section.
  for opt in -O0 -O1 -O2 "-O2 -Wa,-mdebug"; do
    tag="$order $opt"
    objs=()
    for f in "$src/prog.c" "$src/helper.c" "$rtsrc"; do
      o=$(basename "$f" .c)_$order${opt//[ ,=]/}.o
      $cc $opt $flags -c "$f" -o "$o" || exit 1
      objs+=("$o")
    done
    $gld -e __start start_$order.o "${objs[@]}" -o gnu.exe || exit 1
    rm -f telmar.exe
    if ! "$telmar" -elf -non_shared -e __start -o telmar.exe start_$order.o "${objs[@]}" > link.txt 2>&1; then
      bad "$tag: telmar"; cat link.txt; continue
    fi
    grep -q 'left out\|ERROR: AddressSanitizer\|runtime error' link.txt && { bad "$tag: telmar says"; cat link.txt; }
    # Its own ABI flags: the program header and the FP ABI of the objects.
    mips-linux-gnu-readelf -lA telmar.exe > hdr.txt 2>&1
    grep -q 'ABIFLAGS' hdr.txt || bad "$tag: no PT_MIPS_ABIFLAGS"
    grep -q 'FP ABI: Hard float (32-bit CPU, Any FPU)' hdr.txt || { bad "$tag: FP ABI"; grep 'FP ABI' hdr.txt; }
    $q ./gnu.exe > gnu.out; gs=$?
    $q ./telmar.exe > telmar.out; ts=$?
    runs=$((runs + 1))
    [ -s gnu.out ] || bad "$tag: GNU's program printed nothing"
    if ! cmp -s gnu.out telmar.out || [ $gs != $ts ]; then
      bad "$tag: telmar's program exits $ts (GNU's $gs)"; diff gnu.out telmar.out | head -10
    fi
  done
done

# A link refused: status 1, the message on a line of its own, no output.
refused() {  # tag, object, the message line expected
  local tag=$1 obj=$2 msg=$3
  rm -f $tag.exe
  "$telmar" -elf -non_shared -e __start -o $tag.exe start_eb.o $obj prog_eb-O0.o helper_eb-O0.o minirt_eb-O0.o \
    > $tag.txt 2>&1
  local st=$?
  [ $st = 1 ] || bad "$tag: status $st"
  grep -qxF "$msg" $tag.txt || { bad "$tag: message"; cat $tag.txt; }
  [ -e $tag.exe ] && bad "$tag: an output was left"
}

# A constructor: its .init_array has no place in the output.
printf 'int v;\n__attribute__((constructor)) static void f(void) { v = 1; }\n' > ctor.c
mips-linux-gnu-gcc -O1 $flags -c ctor.c -o ctor.o || exit 1
refused init_array ctor.o 'Object file format error in: ctor.o: section .init_array holds code or data that the link cannot place'

# Position-independent code: R_MIPS_GOT16 is refused with the object's name,
# the message on a line of its own.
printf 'extern int g;\nint get(void) { return g; }\n' > pic.c
mips-linux-gnu-gcc -O1 -fPIC -c pic.c -o pic.o || exit 1
mips-linux-gnu-readelf -r pic.o | grep -q R_MIPS_GOT16 || bad "pic.o has no R_MIPS_GOT16"
refused GOT16 pic.o 'Object file format error in: pic.o: bad relocation entry (r_type) R_MIPS_GOT16'
[ "$(tail -c 1 GOT16.txt | od -An -c | tr -d ' ')" = '\n' ] || bad "GOT16: no newline at the end"

[ $fail = 0 ] && echo "$runs programs agree, 2 refusals"
exit $fail
