#!/usr/bin/env bash
# yondle's output file: a new file gets 0666 less the umask, an existing one
# is truncated and keeps its mode, a write cut short by the file-size limit
# reports and leaves no file, /dev/full reports and is left alone.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
progs=${MIPS_SRC_DIR:?}/codegen/tests/programs
export PATH=$bin/ucodetools/yondle:$PATH
pass=0
fail=0
check() {
  local what=$1
  shift
  if "$@"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL $what"; fi
}
"$bin/testsupport/ucode/ucasm" "$progs/sort.u" in.F || { echo "FAIL fixture"; exit 1; }
n=$(stat -c %s in.F)

(umask 027 && yondle in.F -o new.F)
check "new file status" test $? = 0
check "new file mode 0640" test "$(stat -c %a new.F)" = 640
(umask 002 && yondle in.F -o new2.F)
check "new file mode 0664" test "$(stat -c %a new2.F)" = 664
# What a run writes does not depend on where it writes it.
check "the two new files agree" cmp -s new.F new2.F
# sort.u integrates nothing: each of its four procedures gains one 12-byte
# line record.
n=$((n + 48))
check "output as long as the input and four line records" test "$(stat -c %s new.F)" = "$n"

head -c $((n * 3)) /dev/zero > old.F
chmod 0600 old.F
yondle in.F -o old.F
check "existing file truncated" test "$(stat -c %s old.F)" = "$n"
check "existing file keeps its mode" test "$(stat -c %a old.F)" = 600
check "existing file rewritten" cmp -s old.F new.F

check "input larger than the limit" test "$n" -gt 1024
(trap '' XFSZ; ulimit -f 1; yondle in.F -o lim.F) > out.txt 2> err.txt
check "cut write status 1" test $? = 1
check "cut write message" test "$(cat err.txt)" = "yondle: File too large, writing u-code output lim.F."
check "cut write leaves no file" test ! -e lim.F

yondle in.F -o /dev/full > out.txt 2> err.txt
check "/dev/full status 1" test $? = 1
check "/dev/full message" test "$(cat err.txt)" = "yondle: No space left on device, writing u-code output /dev/full."
check "/dev/full left alone" test -c /dev/full

mkdir ro && chmod 0500 ro
yondle in.F -o ro/x.F > out.txt 2> err.txt
st=$?
if [[ $(id -u) != 0 ]]; then
  check "unwritable directory" test $st = 1 -a "$(cat err.txt)" = "yondle: Permission denied, opening u-code output ro/x.F."
fi
chmod 0700 ro

echo "$pass passed, $fail failed"
((fail == 0))
