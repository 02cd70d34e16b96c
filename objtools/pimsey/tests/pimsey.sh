#!/usr/bin/env bash
# pimsey on real name lists (GNU nm -f sysv of the MIPS fixtures and of the
# cross C library) and on hand-written edge cases.  The expected lines of
# the real lists are derived from nm's own fields: functions and data (a
# .text or .data section) as "name = TYPE, <tag LINE>", every other symbol
# under the last of them, the context argument before the first.  Lines
# with fewer than six "|" (blank lines, "Symbols from", the heading) print
# nothing.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
fx=$bin/fixtures
pimsey=$bin/objtools/pimsey/pimsey
pass=0
fail=0
check() {
  local what=$1
  shift
  if "$@"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; fi
}

expected() {  # context tag < nm output
  awk -F'|' -v ctx="$1" -v tag="$2" '
    NF >= 7 {
      name = $1; sub(/ .*/, "", name)
      type = $4; sub(/^ +/, "", type)
      sect = $7; sub(/^ +/, "", sect)
      line = $6 + 0
      s5 = substr(sect, 1, 5)
      if (s5 == ".text" || s5 == ".data") {
        ctx = name
        if (type == "") type = (s5 == ".text") ? "???()" : "???"
        printf "%s = %s, <%s %d>\n", name, type, tag, line
      } else {
        printf "%s : %s\n", ctx, name
      }
    }'
}

real() {  # what, nm command...
  local what=$1
  shift
  "$@" > nm.txt 2> /dev/null || { fail=$((fail + 1)); echo "FAIL $what: nm"; return; }
  expected ctx tag < nm.txt > want.txt
  "$pimsey" ctx tag < nm.txt > got.txt
  check "$what status" test $? = 0
  check "$what has symbols" test "$(grep -c ' = ' want.txt)" -gt 3
  check "$what lines" cmp -s want.txt got.txt
}
real "static_exe" mips-linux-gnu-nm -f sysv "$fx/static_exe"
real "fx1.o" mips-linux-gnu-nm -f sysv "$fx/fx1.o"
real "libc.so.6" mips-linux-gnu-nm -f sysv -D /usr/mips-linux-gnu/lib/libc.so.6

# No arguments: "???" as context and tag.
printf 'early|00000000|   U  |            NOTYPE|        |     |*UND*\nf|00000010|   T  |              FUNC|00000008|   12|.text\n' |
  "$pimsey" > got.txt
check "no arguments" test "$(cat got.txt)" = $'??? : early\nf = FUNC, <??? 12>'

# A typeless function, typeless data, a symbol after them, trailing blanks
# of the type kept, the last line without a newline.
printf 'fn|0|T|   |0|7|.text\nvar|0|D||0| 3 |  .data\nloc|0|t|x|0||.bss\ntd|0|D|OBJECT  |0|x|.datax\nlast|0|U|T|0||*UND*' |
  "$pimsey" c t > got.txt
check "typeless lines" test "$(cat got.txt)" = $'fn = ???(), <t 7>\nvar = ???, <t 3>\nvar : loc\ntd = OBJECT  , <t 0>\ntd : last'
check "no newline added" test "$(tail -c 1 got.txt | od -An -c | tr -d ' ')" = '\n'

# Lines of 10,000 characters and a context argument as long.
long=$(head -c 10000 /dev/zero | tr '\0' 'a')
printf 'x|0|U||0||*UND*\n%s|0|T|FUNC|0|5|.text\ny|0|U||0||*UND*\n' "$long" | "$pimsey" "$long" tag > got.txt
check "long context" test "$(sed -n 1p got.txt)" = "$long : x"
check "long name" test "$(sed -n 2p got.txt)" = "$long = FUNC, <tag 5>"
check "long name as context" test "$(sed -n 3p got.txt)" = "$long : y"

# Status 0 on empty input.
"$pimsey" < /dev/null > got.txt
check "empty input" test $? = 0 -a ! -s got.txt

echo "$pass passed, $fail failed"
((fail == 0))
