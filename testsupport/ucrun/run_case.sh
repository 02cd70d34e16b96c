#!/bin/bash
# run_case.sh CASEDIR [MODE...]
# Takes one test program through the tool chain and compares what it prints
# under qemu-mips with the case's expected output.  A case folder holds
# prog.u (text ucode for ucasm), prog.sym (symbol-table description for
# mksymt), prog.c (what the program means, for readers) and expect.stdout.
# A program too long to keep as text has prog.u.sh instead, which writes
# prog.u on its standard output.
# Each MODE is a palvin option set, its options separated by commas or
# blanks ("-O2,-L"): "plain" (no option), "-O0", "-O2",
# "loopopt" (loopopt first, then palvin with no option), "yondle" or
# "yondle-all" (yondle with no option or with -inline_all first, then
# palvin with no option).  With no MODE the first four run.  The tools come
# from the environment: UCASM, MKSYMT, TXT2BINASM, PALVIN, OSTREL, TELMAR,
# LOOPOPT, and YONDLE for the yondle modes.  Exit status 0 when every mode prints the
# expected output; otherwise each failing mode is named.
set -u
here=$(cd "$(dirname "$0")" && pwd)
case_dir=$(cd "$1" && pwd) || exit 2
shift
modes=("$@")
((${#modes[@]})) || modes=(plain -O0 -O2 loopopt)
tools=(UCASM MKSYMT TXT2BINASM PALVIN OSTREL TELMAR LOOPOPT)
[[ " ${modes[*]} " == *" yondle"* ]] && tools+=(YONDLE)
for t in "${tools[@]}"; do
  [[ -n ${!t:-} && -x ${!t} ]] || { echo "run_case: $t is not set to a program"; exit 2; }
done
w=$(mktemp -d) || exit 2
trap 'rm -rf "$w"' EXIT
cd "$w"
"$TXT2BINASM" "$here/start.txt" start.G > log 2>&1 && "$MKSYMT" "$here/start.sym" start.T >> log 2>&1 &&
  "$OSTREL" -G 0 -t start.T -o start.o start.G >> log 2>&1 || { echo "run_case: start routine"; cat log; exit 2; }
ucode=$case_dir/prog.u
if [[ ! -f $ucode && -f $case_dir/prog.u.sh ]]; then
  bash "$case_dir/prog.u.sh" > prog.u || { echo "run_case: $(basename "$case_dir"): prog.u.sh"; exit 2; }
  ucode=prog.u
fi
"$UCASM" "$ucode" prog.F > log 2>&1 && "$MKSYMT" "$case_dir/prog.sym" prog.T >> log 2>&1 ||
  { echo "run_case: $(basename "$case_dir"): fixture"; cat log; exit 2; }
fail=0
for mode in "${modes[@]}"; do
  in=prog.F opts=()
  case $mode in
    plain) ;;
    loopopt)
      in=prog.lo.F
      if ! "$LOOPOPT" prog.F $in > log 2>&1; then echo "FAIL $mode: loopopt"; cat log; fail=1; continue; fi ;;
    yondle | yondle-all)
      in=prog.yo.F yopts=()
      [[ $mode == yondle-all ]] && yopts=(-inline_all)
      if ! "$YONDLE" prog.F -t prog.T "${yopts[@]}" -o $in > log 2>&1; then
        echo "FAIL $mode: yondle"; cat log; fail=1; continue
      fi ;;
    *) IFS=", " read -r -a opts <<< "$mode" ;;
  esac
  cp prog.T "${in%.F}.T" 2>/dev/null
  rm -f prog.G prog.o prog got.stdout
  "$PALVIN" "${opts[@]}" -o prog.G $in > log 2>&1
  st=$?
  if [[ $st != 0 ]]; then
    echo "FAIL $mode: palvin status $st"; cat log; fail=1; continue
  fi
  if ! "$OSTREL" -G 0 -t prog.T -o prog.o prog.G > log 2>&1; then
    echo "FAIL $mode: ostrel"; cat log; fail=1; continue
  fi
  if ! "$TELMAR" -elf -non_shared -e __start -o prog start.o prog.o > log 2>&1; then
    echo "FAIL $mode: telmar"; cat log; fail=1; continue
  fi
  timeout 20 qemu-mips ./prog > got.stdout 2> log
  st=$?
  if [[ $st != 0 ]] || ! cmp -s "$case_dir/expect.stdout" got.stdout; then
    echo "FAIL $mode: status $st, output differs"; diff "$case_dir/expect.stdout" got.stdout | head -8; fail=1
  fi
done
exit $fail
