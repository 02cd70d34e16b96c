# Static COFF links of gcc objects, end to end: telmar links start.S and the
# fixture program at -G 0 and -G 8; objdump reads the COFF output, every jal
# target and lui/addiu pair in it names a symbol of the output's table and
# every gp-relative load names symbol - gp; converted to ELF with ABI flags
# added, the program prints under qemu-mips what the GNU-ld link prints.
# objcopy refuses the local file symbols of the symbolic tables ("*DEBUG*"
# section), so the conversion drops them with --strip-debug.
set -u
telmar=$1/telmar
elfpatch=$2
fx=$3
fail=0

# The code against objdump's symbol table: every jal goes to a procedure,
# every lui/addiu (or lui/load-store) pair and every gp-relative offset
# addresses a symbol's value or a place inside a loaded section.
check_code() {
  local -A val=() proc=()
  local gp="" bad=0 line re_sym re_jal re_lui re_lo re_gp
  local -a lo_a=() hi_a=()
  re_sym='^\[ *[0-9]+\] [el] ([0-9a-f]{8}) st ([0-9a-f]+) sc ([0-9a-f]+) indx [0-9a-f]+ +(.*)$'
  re_jal='^ *[0-9a-f]+:.*[[:space:]]jal[[:space:]]+([0-9a-f]+)'
  re_lui='^ *([0-9a-f]+):.*[[:space:]]lui[[:space:]]+([a-z0-9]+),0x([0-9a-f]+)'
  re_lo='[[:space:]](addiu|lw|sw|lh|sh|lb|sb|lhu|lbu|lwc1|swc1)[[:space:]]+[a-z0-9$]+,([a-z0-9]+,)?(-?[0-9]+)(\(([a-z0-9]+)\))?$'
  while IFS= read -r line; do
    if [[ $line =~ $re_sym ]]; then
      val[$((16#${BASH_REMATCH[1]}))]=1
      case ${BASH_REMATCH[2]} in 6|e) proc[$((16#${BASH_REMATCH[1]}))]=1 ;; esac
      [ "${BASH_REMATCH[4]}" = _gp ] && gp=$((16#${BASH_REMATCH[1]}))
    fi
  done < "$1"
  local sect
  sect=$(objdump -b ecoff-bigmips -h "p${1//[!0-9]/}" | awk '/^ *[0-9]+ \./ { print $3, $4 }')
  inside() {
    local a=$1 size vma
    [ -n "${val[$a]:-}" ] && return 0
    while read -r size vma; do
      [ $a -ge $((16#$vma)) ] && [ $a -lt $((16#$vma + 16#$size)) ] && return 0
    done <<< "$sect"
    return 1
  }
  [ -n "$gp" ] || { echo "no _gp in the table"; return 1; }
  local -A hi=()
  local jals=0 pairs=0 gps=0 a
  while IFS= read -r line; do
    if [[ $line =~ $re_jal ]]; then
      jals=$((jals + 1))
      [ -n "${proc[$((16#${BASH_REMATCH[1]}))]:-}" ] || { echo "jal to ${BASH_REMATCH[1]}: no procedure"; bad=1; }
    elif [[ $line =~ $re_lui ]]; then
      hi[${BASH_REMATCH[2]}]=$((16#${BASH_REMATCH[3]} << 16))
    elif [[ $line =~ $re_lo ]]; then
      local base=${BASH_REMATCH[5]:-} off=${BASH_REMATCH[3]}
      [ "${BASH_REMATCH[1]}" = addiu ] && base=${BASH_REMATCH[2]%,}
      if [ "$base" = gp ] && [ "${line/addiu	gp,gp/}" = "$line" ]; then
        gps=$((gps + 1)); a=$(((gp + off) & 0xffffffff))
        inside $a || { echo "gp-relative $off: $(printf %x $a) is no symbol"; bad=1; }
      elif [ -n "$base" ] && [ -n "${hi[$base]:-}" ]; then
        pairs=$((pairs + 1)); a=$(((hi[$base] + off) & 0xffffffff))
        inside $a || { echo "pair at: $line -> $(printf %x $a)"; bad=1; }
        unset "hi[$base]"
      fi
    fi
  done < "$1"
  [ $jals -gt 0 ] && [ $pairs -gt 0 ] || { echo "saw $jals jal, $pairs pairs"; bad=1; }
  echo "checked $jals jal, $pairs pairs, $gps gp-relative" >&2
  return $bad
}

# Local symbols against the inputs: each static variable and procedure of
# an input's ELF symbol table (mips-linux-gnu-objdump -t) has, in the output's
# symbolic tables, its value plus where the input's section landed, worked
# out here by hand: the output section's address (objdump -h), then each
# earlier input's contribution in link order, its size rounded up to 16.
check_locals() {  # output objdump-t-output inputs...
  local out=$1 table=$2 bad=0 seen=0 name sec val want got
  shift 2
  local -A outvma=() base=() start=()
  while read -r _ n size vma _; do outvma[$n]=$((16#$vma)); done \
    < <(objdump -b ecoff-bigmips -h "$out" | awk '/^ *[0-9]+ \./ { print $1, $2, $3, $4 }')
  local o n size
  for n in "${!outvma[@]}"; do start[$n]=${outvma[$n]}; done
  for o in "$@"; do
    while read -r n size; do
      [ "$n" = .rodata ] && n=.rdata
      [ -n "${start[$n]:-}" ] || continue
      base[$o$n]=${start[$n]}
      start[$n]=$((start[$n] + (16#$size + 15) / 16 * 16))
    done < <(mips-linux-gnu-objdump -h "$o" | awk '/^ *[0-9]+ \./ { print $2, $3 }')
  done
  for o in "$@"; do
    while read -r val sec name; do
      [ "$sec" = .rodata ] && sec=.rdata
      [ -n "${base[$o$sec]:-}" ] || { echo "$name: no $sec in the output"; bad=1; continue; }
      want=$(printf %08x $((16#$val + base[$o$sec])))
      got=$(awk -v n="$name" '$NF == n && match($0, /\] l [0-9a-f]+ st [26e] /) {
        split(substr($0, RSTART + 4), f, " "); print f[1]; exit }' "$table")
      seen=$((seen + 1))
      [ "$got" = "$want" ] || { echo "local $name: $got, want $want"; bad=1; }
    done < <(mips-linux-gnu-objdump -t "$o" | awk '$2 == "l" && ($3 == "O" || $3 == "F") { print $1, $4, $NF }')
  done
  [ $seen -gt 0 ] || { echo "no local symbols checked"; bad=1; }
  echo "checked $seen local symbols" >&2
  return $bad
}

for g in 0 8; do
  objs="$fx/start.o $fx/fx1_g$g.o $fx/fx2_g$g.o"
  rm -f p$g p$g.elf gnu$g
  if ! "$telmar" -non_shared -e __start -o p$g $objs > link$g.txt 2>&1; then
    echo "FAIL: -G $g link"; cat link$g.txt; fail=1; continue
  fi
  # ELF objects carry no gp tables: at -G 8 the link says so for each one
  # that has small data, and says nothing else.
  extra=$(grep -v -e "^$telmar:\$" -e "fx[12]_g8.o: does not have gp tables for all it's sectons\$" link$g.txt)
  if [ -n "$extra" ]; then echo "FAIL: -G $g link printed"; cat link$g.txt; fail=1; fi
  if ! objdump -b ecoff-bigmips -d -t p$g > dis$g.txt 2> err$g.txt || [ -s err$g.txt ]; then
    echo "FAIL: -G $g objdump"; cat err$g.txt; fail=1; continue
  fi
  check_code dis$g.txt || { echo "FAIL: -G $g code against the symbol table"; fail=1; }
  check_locals p$g dis$g.txt $objs || { echo "FAIL: -G $g local symbols"; fail=1; }
  mips-linux-gnu-ld -e __start $objs -o gnu$g || { echo "FAIL: GNU ld -G $g"; fail=1; continue; }
  want=$(qemu-mips ./gnu$g)
  objcopy --strip-debug -I ecoff-bigmips -O elf32-tradbigmips p$g p$g.elf || { echo "FAIL: objcopy -G $g"; fail=1; continue; }
  "$elfpatch" p$g.elf add-abiflags || { echo "FAIL: elfpatch -G $g"; fail=1; continue; }
  chmod +x p$g.elf
  got=$(qemu-mips ./p$g.elf); st=$?
  if [ "$got" != "$want" ] || [ -z "$got" ] || [ $st != 0 ]; then
    echo "FAIL: -G $g printed '$got' (status $st), GNU ld's link '$want'"; fail=1
  fi
done
[ $fail = 0 ] && echo "2 passed, 0 failed"
exit $fail
