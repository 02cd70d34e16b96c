# Shared helpers of pellow's test scripts: pass/fail counting, running the
# program, comparing texts, and reading header words from files with od.
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# run ARGS...: pellow's stdout, stderr and status into out, err, st.
run() {
  "$P" "$@" > out 2> err
  st=$?
}
# expect NAME WANT-STDERR (printf %b text): status 0 and that stderr.
expect_err() {
  if [ "$st" != 0 ]; then fail "$1: status $st"; return; fi
  printf '%b' "$2" > want.err
  if cmp -s want.err err; then pass; else fail "$1: stderr"; diff want.err err | head -8; fi
}
# same NAME WANT-FILE GOT-FILE
same() {
  if diff -u "$2" "$3" > diff.out; then pass; else fail "$1"; head -20 diff.out; fi
}
# same_text NAME WANT-TEXT (printf %b) GOT-FILE
same_text() {
  printf '%b' "$2" > want.txt
  same "$1" want.txt "$3"
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

# Words of a file at a byte offset: u8, big-endian be16/be32, le16/le32.
# load_bytes FILE keeps the first 64 KiB of FILE in this shell, so that
# reading many of its words costs one od; other files are read directly.
_BF=''
_B=()
load_bytes() { _B=($(od -An -tu1 -v -N 65536 "$1")); _BF=$1; }
forget_bytes() { _BF=''; }
u8() {
  if [ "$_BF" = "$1" ] && (( $2 < ${#_B[@]} )); then echo "${_B[$2]}"
  else od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; fi
}
be16() { echo $(( $(u8 "$1" "$2") * 256 + $(u8 "$1" $(($2 + 1))) )); }
le16() { echo $(( $(u8 "$1" $(($2 + 1))) * 256 + $(u8 "$1" "$2") )); }
be32() { echo $(( $(be16 "$1" "$2") * 65536 + $(be16 "$1" $(($2 + 2))) )); }
le32() { echo $(( $(le16 "$1" $(($2 + 2))) * 65536 + $(le16 "$1" "$2") )); }
# sect FILE NAME: "addr off size" of the ELF section NAME (hexadecimal).
sect() {
  mips-linux-gnu-readelf -SW "$1" | sed -E 's/^ *\[ *[0-9]+\] *//' |
    awk -v n="$2" '$1 == n {print $3, $4, $5; exit}'
}
