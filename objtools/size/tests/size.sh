#!/usr/bin/env bash
# size against GNU size -A (binutils-multiarch's size for COFF) and
# readelf -S: every row's size and addresses equal GNU's row of that
# section in each radix, rows only for table names in table order, the
# totals; the one-line form against the optional header read from the file
# (COFF) or the section sums of readelf -S (ELF); the edge cases.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
fx=$bin/fixtures
gnu_size=$(command -v size)  # binutils-multiarch, before ours comes first
export PATH=$bin/objtools/size:$PATH
pass=0
fail=0
check() {
  local what=$1
  shift
  if "$@"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; fi
}
table=(.text .init .rdata .data .lit8 .lit4 .sdata .sbss .bss .ucode .dynamic .dynstr .reginfo
       .conflic .liblist .msym .rel.dyn .dynsym .got .hash .pdata .xdata)
declare -A tindex=()
for i in "${!table[@]}"; do tindex[${table[$i]}]=$i; done
table_index() { echo "${tindex[$1]:--1}"; }

"$bin/platform/ldfcn/tests/ldfcn_mkcoff" mk.o && "$bin/platform/ldfcn/tests/ldfcn_mkcoff" mk_le.o le ||
  { echo "FAIL fixtures"; exit 1; }

# gnu_rows FILE KIND -> "name size addr" per section, decimal, names cut to 8
gnu_rows() {
  local tool=mips-linux-gnu-size
  [[ $2 == coff ]] && tool=$gnu_size
  "$tool" -A -d "$1" | awk 'NR > 2 && $1 != "Total" && NF == 3 { print substr($1, 1, 8), $2, $3 }'
}
# elf_sections FILE -> "name hexsize flags" per section of readelf -S
elf_sections() {
  readelf -S -W "$1" | sed -n 's/^ *\[ *[0-9]*\] //p' | awk 'NF >= 9 { print $1, $5, (NF == 10 ? $7 : "-") }'
}
gnu_total() {
  if [[ $2 == coff ]]; then
    "$gnu_size" -A -d "$1" | awk '$1 == "Total" { print $2 }'
  else
    local n sz fl s=0
    while read -r n sz fl; do [[ $fl == *A* ]] && s=$((s + 16#$sz)); done < <(elf_sections "$1")
    echo $s
  fi
}

sections() {  # file kind
  local file=$1 kind=$2 base radix
  local -A gsize=() gaddr=() seen=()
  local name s p v k
  while read -r name s p; do gsize[$name]=$s; gaddr[$name]=$p; done < <(gnu_rows "$file" "$kind")
  local want_total
  want_total=$(gnu_total "$file" "$kind")
  for radix in d o x; do
    size -$radix "$file" > ours.txt 2> err.txt
    check "$file -$radix status" test $? = 0 -a ! -s err.txt
    case $radix in d) base=10 ;; o) base=8 ;; x) base=16 ;; esac
    local last=-1 ok=1 rows=0
    seen=()
    while read -r name s p v; do
      rows=$((rows + 1))
      seen[$name]=1
      k=$(table_index "$name")
      if ((k <= last)); then ok=0; echo "  $file -$radix: $name out of table order"; fi
      last=$k
      if [[ -z ${gsize[$name]:-} ]] || (($base#$s != gsize[$name] || $base#$p != gaddr[$name] || $base#$v != gaddr[$name])); then
        ok=0; echo "  $file -$radix: row $name $s $p $v, GNU ${gsize[$name]:-none} ${gaddr[$name]:-}"
      fi
    done < <(sed -n '/Section/,$p' ours.txt | awk 'NF == 4')
    # Every table section GNU shows with a size has its row.
    for name in "${!gsize[@]}"; do
      ((gsize[$name] > 0)) && (($(table_index "$name") >= 0)) || continue
      [[ -n ${seen[$name]:-} ]] || { ok=0; echo "  $file -$radix: no row for $name"; }
    done
    check "$file -$radix rows" test $ok = 1 -a $rows -gt 0
    total=$(sed -n 's/^Size of .*:\([0-9a-f]*\)\t$/\1/p' ours.txt)
    check "$file -$radix total" test "$(($base#${total:-0}))" = "$want_total"
  done
}
sections "$fx/static_exe" elf
sections "$fx/fx1.o" elf
sections "$fx/libx.so" elf
sections "$fx/dyn_exe" elf
sections "$fx/static.coff" coff
sections mk.o coff
sections mk_le.o coff
mips-linux-gnu-gcc -shared -nostdlib -o lists.so "$(dirname "$0")/lists.s" || { echo "FAIL lists.so"; exit 1; }
check "lists.so has .liblist, .conflict and .msym" \
  test "$(readelf -S -W lists.so | grep -cE ' \.(liblist|conflict|msym) ')" = 3
sections lists.so elf

# ---- the one-line form
coff_b() {  # file endian -> "t d b" from the optional header
  od -An -v --endian="$2" -tu4 -j 24 -N 12 "$1" | awk '{ print $1, $2, $3 }'
}
elf_b() {  # file -> "t d b" from readelf -S
  local n sz fl t=0 d=0 b=0
  while read -r n sz fl; do
    [[ $fl == *A* ]] || continue
    case $n in
      .text | .init | .fini) t=$((t + 16#$sz)) ;;
      .data | .rodata | .rdata | .sdata | .lit8 | .lit4) d=$((d + 16#$sz)) ;;
      .sbss | .bss) b=$((b + 16#$sz)) ;;
    esac
  done < <(elf_sections "$1")
  echo $t $d $b
}
bline() {  # t d b [name] -> the expected line in decimal
  local sum=$(($1 + $2 + $3))
  printf '%d\t%d\t%d\t%d\t%x%s\n' "$1" "$2" "$3" "$sum" "$sum" "${4:+$'\t'$4}"
}
heading=$'text\tdata\tbss\tdec\thex'
for f in "$fx/static_exe" "$fx/fx1.o" "$fx/libx.so" "$fx/dyn_exe"; do
  read -r t d b < <(elf_b "$f")
  check "-B $f" test "$(size -B "$f")" = "$heading"$'\n'"$(bline "$t" "$d" "$b")"
done
for f in "$fx/static.coff:big" mk.o:big mk_le.o:little; do
  read -r t d b < <(coff_b "${f%:*}" "${f#*:}")
  check "-B ${f%:*}" test "$(size -B "${f%:*}")" = "$heading"$'\n'"$(bline "$t" "$d" "$b")"
done
# fx1_le.o prints what fx1.o prints; two files each carry their name.
check "-B little-endian object" test "$(size -B "$fx/fx1_le.o" | tail -1)" = "$(size -B "$fx/fx1.o" | tail -1)"
read -r t d b < <(coff_b mk.o big)
check "-B two files" test "$(size -B mk.o mk_le.o)" = "$heading"$'\n'"$(bline "$t" "$d" "$b" mk.o)"$'\n'"$(bline "$t" "$d" "$b" mk_le.o)"
sum=$((t + d + b))
check "-B -x" test "$(size -B -x mk.o | tail -1)" = "$(printf '%x\t%x\t%x\t%d\t%x' "$t" "$d" "$b" $sum $sum)"
check "-Bx cluster" test "$(size -Bx mk.o | tail -1)" = "$(printf '%x\t%x\t%x\t%d\t%x' "$t" "$d" "$b" $sum $sum)"

# ---- an unknown section counts in the total only (fx1.o's .rodata and
# .MIPS.abiflags have no row)
size "$fx/fx1.o" > ours.txt
check "unknown sections get no row" test "$(grep -cE 'rodata|MIPS' ours.txt)" = 0
check "unknown sections in the total" grep -q "^Size of $fx/fx1.o:$(gnu_total "$fx/fx1.o" elf)"$'\t$' ours.txt

# ---- archives: members in brackets in the table, after a colon in one line
size "$fx/libfx.a" > ours.txt
check "archive table labels" test "$(grep '^Size of' ours.txt | cut -d: -f1)" = "Size of $fx/libfx.a[fx1.o]"$'\n'"Size of $fx/libfx.a[fx2.o]"
size -B "$fx/libfx_ecoff.a" > ours.txt
check "archive line labels" test "$(cut -f6 ours.txt | tail -2)" = "$fx/libfx_ecoff.a:fx1.o"$'\n'"$fx/libfx_ecoff.a:fx2.o"
read -r t d b < <(elf_b "$fx/fx1.o")
check "archive member sizes" test "$(sed -n 2p ours.txt)" = "$(bline "$t" "$d" "$b" "$fx/libfx_ecoff.a:fx1.o")"

# ---- a.out by default; -V first; unknown flags
mkdir -p aout && cp "$fx/fx1.o" aout/a.out
(cd aout && size > ../ours.txt 2> ../err.txt)
check "a.out by default" test "$(sed -n 2p ours.txt)" = "Size of a.out:$(gnu_total "$fx/fx1.o" elf)"$'\t'
(cd aout && size -V > ../ours.txt 2> ../err.txt)
check "-V line" test "$(cat err.txt)" = "size: Info: Mips: version 3.0"
check "-V then a.out" grep -q "^Size of a.out:" ours.txt
size -q mk.o > ours.txt 2> err.txt
check "unknown flag" test $? = 0 -a "$(cat err.txt)" = "size: Info: unknown flag (q) ignored"

# ---- an unreadable file among good ones
size mk.o missing.o mk_le.o > ours.txt 2> err.txt
check "failure status 1" test $? = 1
check "failure message" test "$(cat err.txt)" = "size: cannot open missing.o"
check "others sized" test "$(grep -c '^Size of' ours.txt)" = 2

echo "$pass passed, $fail failed"
((fail == 0))
