#!/usr/bin/env bash
# bredon end to end: the ucode object of a suite program checked byte by
# byte against headers worked out by hand and read back by binutils as an
# ECOFF object; magic numbers, the default output name, refused inputs that
# leave the output alone, truncation, a write cut short, usage.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
progs=${MIPS_SRC_DIR:?}/codegen/tests/programs
export PATH=$bin/ucodetools/bredon:$PATH
pass=0
fail=0
check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; fi
}
hex() { od -An -v -tx1 "$@" | tr -d ' \n'; }
size() { stat -c %s "$1"; }

"$bin/testsupport/ucode/ucasm" "$progs/strings.u" strings.F &&
  "$bin/testsupport/symtab/mksymt" "$progs/strings.sym" strings.T &&
  "$bin/testsupport/ucode/ucasm" "$progs/sort.u" sort.F &&
  "$bin/testsupport/symtab/mksymt" "$progs/sort.sym" sort.T || { echo "FAIL fixtures"; exit 1; }
n=$(size strings.F)
t=$(size strings.T)

# ---- the object of strings.F and strings.T
bredon -o s.o strings.F strings.T > out.txt 2> err.txt
check "status and quiet run" test $? = 0 -a ! -s out.txt -a ! -s err.txt
check "size is 60 + n + the table" test "$(size s.o)" = $((60 + n + t))
# File header: magic 0x180, one section, time (masked), symbolic header at
# n + 60, 96 symbols, no optional header, no flags.  Section header:
# ".ucode", addresses 0, size n, contents at 60, no relocations or lines,
# flags 0x800.
want=$(printf '01800001%s%08x0000006000000000' XXXXXXXX $((n + 60)))
want=$want$(printf '2e75636f64650000' )$(printf '%08x%08x%08x%08x%08x%08x%04x%04x%08x' 0 0 "$n" 60 0 0 0 0 0x800)
got=$(head -c 60 s.o | hex)
got=${got:0:8}XXXXXXXX${got:16}
check "60 header bytes" test "$got" = "$want"
check "ucode bytes unchanged" cmp -s <(tail -c +61 s.o | head -c "$n") strings.F
now=$(date +%s)
stamp=$((16#$(head -c 8 s.o | tail -c 4 | hex)))
check "time stamp is now" test $((now - stamp)) -ge 0 -a $((now - stamp)) -lt 600
# binutils reads the 0x180 object as a big-endian ECOFF object.
objdump -b ecoff-bigmips -h s.o > h.txt 2>&1
check "objdump -h sees .ucode" grep -qE "^ *0 \.ucode +$(printf '%08x' "$n") +0+ +0+ +0000003c" h.txt
objcopy -I ecoff-bigmips -O binary -j .ucode s.o section.bin 2> /dev/null
check "objcopy extracts the .F" cmp -s section.bin strings.F
objdump -b ecoff-bigmips -x s.o > x.txt 2>&1
check "objdump -x lists the file" grep -q 'strings\.c' x.txt
for p in my_strlen my_strcpy count_char to_upper my_strcmp reverse my_atoi; do
  check "objdump -x lists $p" grep -q "$p" x.txt
done

# ---- magic 0x182 when the BGN record's first word is not 0
sed 's/^ BGN  0 3 0/ BGN  1 3 0/' "$progs/strings.u" > el.u
"$bin/testsupport/ucode/ucasm" el.u el.F
bredon -o el.o el.F strings.T
check "magic 0x182" test "$(head -c 2 el.o | hex)" = 0182
# ---- the symbol count is 96 whatever the tables hold
bredon -o sort.o sort.F sort.T
check "symbol count 96 (sort)" test "$(head -c 16 sort.o | tail -c 4 | hex)" = 00000060
check "sort size" test "$(size sort.o)" = $((60 + $(size sort.F) + $(size sort.T)))
# ---- leading -v, -mips2, -mips3 are skipped; no -o writes a.out here
mkdir dflt && (cd dflt && bredon -v -mips3 -mips2 ../strings.F ../strings.T)
check "a.out by default" cmp -s <(tail -c +17 dflt/a.out) <(tail -c +17 s.o)

# ---- refused inputs leave an existing output alone and create none
printf ' OPTN 0 3\n BGN  0 3 0\n STP  1\n' > nobgn.u
"$bin/testsupport/ucode/ucasm" nobgn.u nobgn.F
printf 'keep' > kept.o
bredon -o kept.o nobgn.F strings.T > out.txt 2> err.txt
check "non-BGN status 1" test $? = 1
check "non-BGN message" test "$(cat err.txt)" = "bredon: Error: expected begin ucode as first ucode"
check "non-BGN keeps output" test "$(cat kept.o)" = keep
bredon -o new1.o nobgn.F strings.T 2> /dev/null
check "non-BGN creates nothing" test ! -e new1.o
: > empty.F
bredon -o new2.o empty.F strings.T 2> err.txt
check "empty ucode refused" test $? = 1 -a ! -e new2.o
bredon -o kept.o strings.F missing.T > out.txt 2> err.txt
check "missing .T status 1" test $? = 1
check "missing .T message" test "$(cat err.txt)" = "bredon: Error: reading symbol table from missing.T: No such file or directory"
check "missing .T keeps output" test "$(cat kept.o)" = keep
bredon -o new3.o strings.F missing.T 2> /dev/null
check "missing .T creates nothing" test ! -e new3.o
bredon -o new4.o missing.F strings.T 2> err.txt
check "missing .F message" test "$(cat err.txt)" = "bredon: Error: opening missing.F: No such file or directory"
check "missing .F creates nothing" test ! -e new4.o
# Malformed inputs: an unknown opcode and a record cut short end in the
# ucode reader's message; a symbol table cut short or made of text in
# bredon's.  None of them touches an existing output.
printf '\377\0\0\0\0\0\0\0' > badop.F
printf '\4\0\0\0' > short.F
head -c 200 strings.T > short.T
printf 'not a symbol table, only some text bytes\n' > text.T
while IFS='|' read -r f tt msg; do
  bredon -o kept.o "$f" "$tt" < /dev/null > out.txt 2> err.txt
  st=$?
  check "$f $tt refused" test $st = 1 -a "$(cat err.txt)" = "$msg" -a ! -s out.txt
  check "$f $tt keeps output" test "$(cat kept.o)" = keep
done << 'EOF'
badop.F|strings.T|readuinstr: ucode record with an unknown opcode
short.F|strings.T|readuinstr: ucode input ends inside a record
strings.F|short.T|bredon: Error: reading symbol table from short.T: Invalid argument
strings.F|text.T|bredon: Error: reading symbol table from text.T: Invalid argument
EOF

# ---- a longer existing output is truncated
head -c 200000 /dev/zero > long.o
bredon -o long.o strings.F strings.T
check "truncated" test "$(size long.o)" = $((60 + n + t))

# ---- a write cut short by the file-size limit reports and leaves nothing
big=$((n > 2048 ? 1 : 0))
check "strings.F is larger than the limit" test $big = 1
(trap '' XFSZ; ulimit -f 1; bredon -o lim.o strings.F strings.T) > out.txt 2> err.txt
check "cut write status 1" test $? = 1
check "cut write message" grep -q '^bredon: Error: cannot write ucodes to lim.o: ' err.txt
check "cut write leaves no output" test ! -e lim.o
# A tiny ucode file: the headers and the ucode fit under the limit (bash
# counts ulimit -f in 1024-byte blocks), the symbolic tables do not, so the
# table writer's failure reports.
printf ' BGN  0 3 0\n STP  1\n' > tiny.u
"$bin/testsupport/ucode/ucasm" tiny.u tiny.F
check "tiny.F fits, strings.T does not" test $((60 + $(size tiny.F))) -lt 1024 -a $((60 + $(size tiny.F) + t)) -gt 1024
(trap '' XFSZ; ulimit -f 1; bredon -o lim2.o tiny.F strings.T) > out.txt 2> err.txt
check "cut table write status 1" test $? = 1
check "cut table write message" test "$(cat err.txt)" = "bredon: Error: cannot write symbol table to lim2.o: File too large"
check "cut table write leaves no output" test ! -e lim2.o
bredon -o /dev/full strings.F strings.T 2> err.txt
check "/dev/full reported" test "$(cat err.txt)" = "bredon: Error: cannot write file header to /dev/full: No space left on device"
check "/dev/full left alone" test -c /dev/full

# ---- the link editor's ucode link takes bredon's objects: one BGN ... STP
# holding both programs' procedures, behind the headers it writes itself.
bredon -o s.o strings.F strings.T && bredon -o so.o sort.F sort.T
"$bin/link/corvin" -o u.o s.o so.o > out.txt 2> err.txt
check "corvin links two bredon objects" test $? = 0 -a ! -s err.txt
check "corvin output: magic 0x180, one section, flags 4" test "$(hex -N 4 u.o)" = 01800001 -a "$(hex -j 18 -N 2 u.o)" = 0004
check "corvin output: .ucode at 60" test "$(hex -j 20 -N 8 u.o)" = 2e75636f64650000 -a $((16#$(hex -j 40 -N 4 u.o))) = 60
usize=$((16#$(hex -j 36 -N 4 u.o)))
tail -c +61 u.o | head -c "$usize" > u.B
"$bin/kimber/kimber" -n u.B > u.txt 2> /dev/null
check "one BGN and one STP" test "$(grep -c -E '^ *BGN ' u.txt) $(grep -c -E '^ *STP ' u.txt)" = "1 1"
check "every procedure of both objects" test "$(grep -c -E '^ *ENT ' u.txt)" = \
  $(($(grep -c -E '^ *ENT ' "$progs/strings.u") + $(grep -c -E '^ *ENT ' "$progs/sort.u")))

# ---- usage
usage="Usage: bredon [-o outfile] file.F file.T"
for args in "" "-o" "-o x.o" "-o x.o strings.F" "strings.F" "-v -mips2 strings.F" "-v"; do
  # shellcheck disable=SC2086
  bredon $args > out.txt 2> err.txt
  st=$?
  check "usage for '$args'" test $st = 1 -a "$(cat err.txt)" = "$usage" -a ! -s out.txt
done
check "usage writes nothing" test ! -e x.o -a ! -e a.out

echo "$pass passed, $fail failed"
((fail == 0))
