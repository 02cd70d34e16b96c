# gcc objects with .mdebug tables (-Wa,-mdebug, -O2), as they are, with
# -ffunction-sections -fdata-sections and with -g, linked statically by
# telmar: the program runs as GNU ld's does and prints where its functions
# and data lie.  telmar's symbol tables must hold those addresses: the ELF .symtab,
# and the .mdebug symbols and procedure descriptors as pellow shows them
# (gas counts them from sections the link joins to others of their kind,
# and names .bss.x and .rodata.x symbols scData).  GNU ld's .symtab holds
# its own program's addresses, which shows the printed ones are the
# symbols'.  Then the sections that need more than 16-byte alignment are
# refused, with the object and section named, status 1 and no output.
set -u
telmar=$1 pellow=$2 src=$3 rtsrc=$4 startsrc=$5
fail=0 runs=0
bad() { echo "FAIL $*"; fail=1; }
# Section headers without their index: name, type, address, offset, size, ...
sections() { mips-linux-gnu-readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] *//p'; }
base="-O2 -Wa,-mdebug -march=mips1 -mfp32 -mno-abicalls -fno-pic -G0 -ffreestanding"
for run in "eb" "eb -ffunction-sections -fdata-sections" "el -g"; do
  order=${run%% *} extra=${run#"$order"}
  if [ $order = eb ]; then cc=mips-linux-gnu-gcc; gld=mips-linux-gnu-ld; q=qemu-mips
  else cc=mipsel-linux-gnu-gcc; gld=mipsel-linux-gnu-ld; q=qemu-mipsel; fi
  tag="$order$extra"
  $cc $base -c "$startsrc" -o start.o && $cc $base $extra -c "$src/places.c" -o places.o &&
    $cc $base -c "$rtsrc" -o rt.o || exit 1
  $gld -e __start start.o places.o rt.o -o gnu.exe || exit 1
  rm -f telmar.exe
  if ! "$telmar" -elf -non_shared -e __start -o telmar.exe start.o places.o rt.o > link.txt 2>&1; then
    bad "$tag: telmar"; cat link.txt; continue
  fi
  $q ./gnu.exe > gnu.out; gs=$?
  $q ./telmar.exe > telmar.out; ts=$?
  runs=$((runs + 1))
  [ "$(head -1 gnu.out)" = "$(head -1 telmar.out)" ] && [ $gs = $ts ] ||
    { bad "$tag: telmar's program exits $ts (GNU's $gs)"; diff gnu.out telmar.out | head -5; }
  [ "$(wc -l < telmar.out)" = 11 ] || bad "$tag: telmar's program printed $(wc -l < telmar.out) lines"
  mips-linux-gnu-objdump -t gnu.exe > gnu.sym
  mips-linux-gnu-readelf -sW telmar.exe > elf.sym
  "$pellow" -t telmar.exe > md.sym
  "$pellow" -P telmar.exe > md.proc
  # Name, storage class and value of each .mdebug symbol that is a global
  # (0x01), static (0x02), procedure (0x06) or static procedure (0x0e).
  awk '$1 ~ /^\[/ && ($5 == "0x01" || $5 == "0x02" || $5 == "0x06" || $5 == "0x0e") {print $2, $4, $3}' md.sym > md.val
  while read -r name addr; do
    name=${name#&}
    a=$(printf '%08x' "0x$addr")
    grep -Eq "^$a .*[[:space:]]$name\$" gnu.sym || bad "$tag: GNU's symbol table has no $name at $a"
  done < <(tail -n +2 gnu.out)
  while read -r name addr; do
    name=${name#&}
    a=$(printf '%08x' "0x$addr")
    # Every .mdebug entry of the name (a global's local and external one).
    vals=$(awk -v n="$name" '$1 == n {print $3}' md.val | sort -u)
    [ "$vals" = "0x$a" ] || bad "$tag: .mdebug gives $name at $(echo $vals) (the program: 0x$a)"
    case $name in
      main|spread|mix|rare)
        awk -v n="$name" '$1 == n {print $2}' md.proc | grep -qx "0x$a" ||
          bad "$tag: no procedure descriptor of $name at 0x$a"
        ;;
    esac
    case $name in
      main|spread|total|zeros)
        awk -v n="$name" '$8 == n {print $2}' elf.sym | grep -qx "$a" || bad "$tag: .symtab has no $name at $a"
        ;;
    esac
  done < <(tail -n +2 telmar.out)
  # With -g, gas's labels of code in sections it does not know (.text.startup,
  # .text.unlikely) come as statics of .data: they lie in telmar's .text.
  if [ "$extra" = " -g" ]; then
    read -r text_at text_size < <(sections telmar.exe | awk '$1 == ".text" {print $3, $5}')
    labels=0
    while read -r name sc at; do
      labels=$((labels + 1))
      [ $((at >= 0x$text_at && at < 0x$text_at + 0x$text_size)) = 1 ] && [ "$sc" = 0x01 ] ||
        bad "$tag: label $name at $at, storage class $sc (.text $text_at+$text_size)"
    done < <(awk '$1 ~ /^\[/ && $2 ~ /^\$LFB/ {print $2, $4, $3}' md.sym)
    [ $labels -ge 4 ] || bad "$tag: $labels labels \$LFB"
  fi
  # The function's static counter lies in telmar's .bss, and says so.
  read -r bss_at bss_size < <(sections telmar.exe | awk '$1 == ".bss" {print $3, $5}')
  read -r calls_sc calls_at < <(awk '$1 ~ /^calls/ {print $2, $3}' md.val)
  if [ -z "${calls_at:-}" ]; then
    bad "$tag: no .mdebug symbol calls.N"
  else
    [ $((calls_at >= 0x$bss_at && calls_at < 0x$bss_at + 0x$bss_size)) = 1 ] && [ "$calls_sc" = 0x03 ] ||
      bad "$tag: calls at $calls_at, storage class $calls_sc (.bss $bss_at+$bss_size)"
  fi
done

# Sections that need more than 16-byte alignment, in data, zeroed data and
# code: GNU ld aligns each; telmar refuses them.
while IFS='|' read -r what code sym align section; do
  printf '%s\nint main(void) { return 0; }\n' "$code" > wide.c
  mips-linux-gnu-gcc $base -fno-common -c wide.c -o wide.o || exit 1
  sections wide.o | awk -v s="$section" '$1 == s {print $NF}' | grep -qx "$align" ||
    bad "$what: $section of wide.o is not aligned to $align"
  mips-linux-gnu-ld -e main wide.o -o wide.gnu || exit 1
  at=$(mips-linux-gnu-objdump -t wide.gnu | awk -v n="$sym" '$NF == n {print $1}')
  [ -n "$at" ] && [ $((0x$at % align)) = 0 ] || bad "$what: GNU ld puts $sym at $at"
  rm -f wide.exe
  "$telmar" -elf -non_shared -e main -o wide.exe wide.o > wide.txt 2>&1
  st=$?
  [ $st = 1 ] || bad "$what: status $st"
  grep -qx "Object file format error in: wide.o: section $section needs $align-byte alignment; the link aligns sections to 16 bytes" wide.txt ||
    { bad "$what: message"; cat wide.txt; }
  [ -e wide.exe ] && bad "$what: an output was left"
done <<'CASES'
data|int wide[16] __attribute__((aligned(64))) = {1};|wide|64|.data
bss|int wide[16] __attribute__((aligned(64)));|wide|64|.bss
code|__asm__(".text\n.balign 32\n.globl wide\nwide: jr $31\nnop\n");|wide|32|.text
CASES

[ $fail = 0 ] && echo "$runs programs agree with their symbol tables, 3 refusals"
exit $fail
