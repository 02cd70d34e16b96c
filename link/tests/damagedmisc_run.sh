#!/bin/bash
# Damaged objects, made by mkcoffobj from the descriptions in the fixture
# folder: a relocation naming an external that the merge leaves without a
# record (an external of no symbol type, or of no storage class), or one
# past the object's externals, is refused by every kind of link (a shared
# object, a dynamic program, a static one) with the message of the static
# link, status 1 and no output; and a file descriptor whose name index lies
# past its strings (the sum with the strings' base past 2^31) is listed by
# pellow and kestin as a file without a name.
set -u
telmar=$1 mkcoffobj=$2 pellow=$3 kestin=$4 src=$5
fail=0 cases=0
bad() { echo "FAIL $*"; fail=1; }

# A 32-bit big-endian word of a file, and one written over it.
word() { od -An -tu4 --endian=big -j "$2" -N4 "$1" | tr -d ' '; }
put_word() {
  printf "\\$(printf %03o $(($3 >> 24 & 255)))\\$(printf %03o $(($3 >> 16 & 255)))\\$(printf %03o $(($3 >> 8 & 255)))\\$(printf %03o $(($3 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc 2> /dev/null
}

# ---- relocations naming externals without a record ----
# name | edit of the description | the message's last words
while IFS='|' read -r name edit msg; do
  sed "$edit" "$src/unmapped.desc" > $name.desc
  "$mkcoffobj" $name.desc $name.o || { bad "mkcoffobj $name"; continue; }
  for kind in shared dynamic static; do
    case $kind in
      shared) opts=(-shared -o $name.so); out=$name.so ;;
      dynamic) opts=(-e main -o $name.exe); out=$name.exe ;;
      static) opts=(-non_shared -e main -o $name.st); out=$name.st ;;
    esac
    rm -f $out
    "$telmar" -elf "${opts[@]}" $name.o > $name.txt 2>&1; st=$?
    cases=$((cases + 1))
    [ $st = 1 ] || { bad "$name $kind: status $st"; cat $name.txt; }
    grep -qxF "Object file format error in: $name.o: $msg" $name.txt || { bad "$name $kind: message"; cat $name.txt; }
    grep -q 'ERROR: AddressSanitizer\|runtime error' $name.txt && { bad "$name $kind: the sanitizer says"; cat $name.txt; }
    [ -e $out ] && bad "$name $kind: an output was left"
  done
done <<'EOF'
stnil|s/^X//|relocation entry for non-relocatable symbol in .text section for entry 0
scnil|s/type=Nil class=Text/type=Proc class=Nil/|relocation entry for non-relocatable symbol in .text section for entry 0
data|/reloc 8 jmpaddr/d; /^  words 0$/a\  reloc 0x30 refword 1 extern|relocation entry for non-relocatable symbol in .data section for entry 0
past|s/jmpaddr 1 extern/jmpaddr 7 extern/|bad relocation entry (r_symndx [index])
EOF

# ---- a file's name index past its strings ----
"$mkcoffobj" "$src/fdrname.desc" fdr.o || bad "mkcoffobj fdr"
sym=$(word fdr.o 8)             # the file header's symbolic-header offset
fd=$(word fdr.o $((sym + 76)))  # the symbolic header's file-descriptor offset
base=$(word fdr.o $((fd + 72 + 8)))
[ "$base" -gt 0 ] || bad "the second file's strings start at $base"
# Its name index (rss): valid, one past the strings, and at 2^31 - 1.
cp fdr.o fdr_end.o
put_word fdr_end.o $((fd + 72 + 4)) $(word fdr.o $((fd + 72 + 12)))
cp fdr.o fdr_max.o
put_word fdr_max.o $((fd + 72 + 4)) 2147483647
for f in fdr fdr_end fdr_max; do
  if [ $f = fdr ]; then name=two.c; kname=two.c; else name='<<bad name>>'; kname=; fi
  cases=$((cases + 1))
  "$pellow" -l $f.o > $f.l 2>&1 || bad "pellow -l $f.o: status $?"
  grep -qxF " Lines for file $name:" $f.l || { bad "pellow -l $f.o"; cat $f.l; }
  grep -qxF " Lines for file one.c:" $f.l || { bad "pellow -l $f.o: the first file"; cat $f.l; }
  "$pellow" -F $f.o > $f.F 2>&1 || bad "pellow -F $f.o: status $?"
  grep -q "^  $name  *0x00000000 " $f.F || { bad "pellow -F $f.o"; cat $f.F; }
  "$kestin" $f.o > $f.k 2>&1 || bad "kestin $f.o: status $?"
  grep -qF "[$kname:   7] 0x8:" $f.k || { bad "kestin $f.o"; cat $f.k; }
  grep -q 'ERROR: AddressSanitizer\|runtime error' $f.l $f.F $f.k && { bad "$f.o: the sanitizer says"; cat $f.l $f.F $f.k; }
done

[ $fail = 0 ] && echo "$cases cases refused or listed as they should"
exit $fail
