#!/usr/bin/env bash
# rumbel on COFF, ucode, ELF and bare symbol-table files of both byte orders: the
# counts it prints equal the symbolic header as this script decodes it from
# the file; each mask letter prints only its kinds; -n; usage; files without
# tables; truncated and bit-flipped copies end in status 0 or 1, never a
# crash.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
fx=$bin/fixtures
progs=${MIPS_SRC_DIR:?}/codegen/tests/programs
export PATH=$bin/objtools/rumbel:$PATH
# A sanitizer report must not pass for the status 1 of a refused file.
export ASAN_OPTIONS=exitcode=99
export UBSAN_OPTIONS=exitcode=99
pass=0
fail=0
check() {
  local what=$1
  shift
  if "$@"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; fi
}

"$bin/platform/ldfcn/tests/ldfcn_mkcoff" mk.o && "$bin/platform/ldfcn/tests/ldfcn_mkcoff" mk_le.o le &&
  "$bin/testsupport/symtab/mksymt" "$progs/strings.sym" strings.T &&
  "$bin/testsupport/ucode/ucasm" "$progs/strings.u" strings.F &&
  "$bin/ucodetools/bredon/bredon" -o ucode.o strings.F strings.T || { echo "FAIL fixtures"; exit 1; }

# word FILE OFFSET ENDIAN -> the unsigned 32-bit word there
word() { od -An -v --endian="$3" -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
# hdrr FILE -> "offset endian" of its symbolic header
hdrr() {
  local f=$1 magic
  magic=$(od -An -tx1 -N 4 "$f" | tr -d ' ')
  case $magic in
    7f454c46*)
      local endian=big
      [[ $(od -An -tx1 -j 5 -N 1 "$f" | tr -d ' ') == 01 ]] && endian=little
      echo $((16#$(readelf -S -W "$f" | sed -n 's/^ *\[ *[0-9]*\] //p' | awk '$1 == ".mdebug" { print $4 }'))) $endian ;;
    0160* | 0162* | 0180*) echo "$(word "$f" 8 big)" big ;;
    6201* | 6001*) echo "$(word "$f" 8 little)" little ;;
    *) echo 0 big ;;
  esac
}
# The header's counts, by their word index after magic and vstamp.
declare -A idx=([lines]=0 [dense]=3 [procs]=5 [syms]=7 [auxs]=11 [files]=17 [rfds]=19 [exts]=21)

counts() {  # file
  local f=$1 off endian what
  read -r off endian < <(hdrr "$f")
  rumbel "$f" > out.txt 2> err.txt
  check "$f status" test $? = 0 -a ! -s err.txt
  declare -A got
  read -r got[files] got[exts] got[dense] < <(sed -n 's/^Symbol table: \([0-9]*\) files, \([0-9]*\) externals, \([0-9]*\) dense.*/\1 \2 \3/p' out.txt)
  got[syms]=$(sed -n 's/^  Local symbols (\([0-9]*\)):$/\1/p' out.txt | paste -sd+ | sed 's/^$/0/')
  got[procs]=$(sed -n 's/^  Procedures (\([0-9]*\)):$/\1/p' out.txt | paste -sd+ | sed 's/^$/0/')
  got[lines]=$(sed -n 's/^  Lines (\([0-9]*\)):.*/\1/p' out.txt | paste -sd+ | sed 's/^$/0/')
  got[auxs]=$(sed -n 's/^  Auxiliaries (\([0-9]*\)):$/\1/p' out.txt | paste -sd+ | sed 's/^$/0/')
  got[rfds]=$(sed -n 's/^  Relative files (\([0-9]*\)):$/\1/p' out.txt | paste -sd+ | sed 's/^$/0/')
  check "$f magic 0x7009" test "$(od -An -v --endian="$endian" -tx2 -j "$off" -N 2 "$f" | tr -d ' ')" = 7009
  local hdr
  read -r -a hdr < <(od -An -v --endian="$endian" -tu4 -j $((off + 4)) -N 92 "$f" | tr '\n' ' ')
  for what in "${!idx[@]}"; do
    local want=${hdr[${idx[$what]}]}
    check "$f $what = $want" test "$((${got[$what]:-x}))" = "$want"
  done
}
for f in "$fx/fx1.o" "$fx/joined_r.o" "$fx/static_exe" "$fx/static_le_exe" "$fx/static.coff" mk.o mk_le.o strings.T ucode.o; do
  counts "$f"
done

# ---- each letter prints only its kinds
declare -A marker=([a]="Dense numbers (" [b]="Externals (" [c]="  Local symbols (" [d]="  Procedures ("
                   [f]="  language " [g]="  Auxiliaries (" [h]="  Lines (" [i]="  Relative files (")
only() {  # file letters
  rumbel "-$2" "$1" > out.txt 2> err.txt
  local l ok=1
  for l in "${!marker[@]}"; do
    if [[ $2 == *$l* ]]; then grep -qF "${marker[$l]}" out.txt || { ok=0; echo "  -$2 $1: no ${marker[$l]}"; }
    else ! grep -qF "${marker[$l]}" out.txt || { ok=0; echo "  -$2 $1: ${marker[$l]}"; }
    fi
  done
  check "-$2 $1" test $ok = 1
}
for l in a b c d f g h i; do only "$fx/joined_r.o" $l; done
only strings.T a
only mk_le.o hb

# ---- one file
rumbel -n 1 "$fx/joined_r.o" > out.txt 2> err.txt
check "-n 1 status" test $? = 0
check "-n 1 prints file 1" grep -q '^File 1: ' out.txt
check "-n 1 only file 1" test "$(grep -c '^File ' out.txt)" = 1 -a "$(grep -c '^Symbol table' out.txt)" = 0
rumbel -cn 0 mk.o > out.txt
check "-cn 0" test "$(grep -c '^File 0: lines.c' out.txt)" = 1 -a "$(grep -c 'Local symbols' out.txt)" = 1

# ---- usage
usage=$(printf 'Usage: rumbel [-options] {object|symfile}\n\t-a\tdense numbers\n\t-b\texternals\n\t-c\tsymbols\n\t-d\tprocedures\n\t-f\tfile descriptors\n\t-g\tauxiliaries\n\t-h\tlines\n\t-i\trelative file descriptors\n\t-n #\tnext arg is index of file to be dumped')
for args in "" "-e mk.o" "-he mk.o" "-n" "-b"; do
  # shellcheck disable=SC2086
  rumbel $args > out.txt 2> err.txt
  st=$?
  check "usage for '$args'" test $st = 1 -a "$(cat err.txt)" = "$usage" -a ! -s out.txt
done

# ---- no tables
cp "$fx/static.coff" stripped.coff
printf '\0\0\0\0\0\0\0\0' | dd of=stripped.coff bs=1 seek=8 conv=notrunc status=none
for f in stripped.coff "$fx/dyn_exe"; do
  rumbel "$f" > out.txt 2> err.txt
  st=$?
  check "$f no table" test $st = 1 -a "$(cat err.txt)" = "rumbel: Error: no symbol table, exiting" -a ! -s out.txt
done
rumbel missing.o > out.txt 2> err.txt
check "missing file" test $? = 1 -a "$(cat err.txt)" = "missing.o: No such file or directory"
printf 'abc' > tiny
rumbel tiny > out.txt 2> err.txt
check "tiny file" test $? = 1 -a "$(cat err.txt)" = "tiny: unexpected end of file"

# ---- damaged copies: status 0 or 1, a message with status 1, no crash
not_grep_sanitizer() { ! grep -qE 'Sanitizer|runtime error:' err.txt; }
damaged() {  # file
  local f=$1 size cut st i
  size=$(stat -c %s "$f")
  for cut in 52 $((size / 3)) $((size / 2)) $((size - 700)) $((size - 100)) $((size - 1)); do
    ((cut > 0)) || continue
    head -c "$cut" "$f" > bad
    rumbel bad > out.txt 2> err.txt
    st=$?
    check "$f cut at $cut: status $st" test $st = 0 -o $st = 1
    check "$f cut at $cut: no sanitizer report" not_grep_sanitizer
    ((st != 1)) || check "$f cut at $cut: message" test -s err.txt
  done
  for i in $(seq 1 6); do
    cp "$f" bad
    local at=$(((i * 7919 * 31 + i * i * 104729) % size))
    printf "\\x$(printf %02x $(((i * 37) % 255 + 1)))" | dd of=bad bs=1 seek="$at" conv=notrunc status=none
    rumbel bad > out.txt 2> err.txt
    st=$?
    check "$f byte $at changed: status $st" test $st = 0 -o $st = 1
    check "$f byte $at changed: no sanitizer report" not_grep_sanitizer
    ((st != 1)) || check "$f byte $at changed: message" test -s err.txt
  done
}
for f in "$fx/fx1.o" "$fx/static_le_exe" mk_le.o strings.T; do damaged "$f"; done

echo "$pass passed, $fail failed"
((fail == 0))
