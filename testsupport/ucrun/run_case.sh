#!/bin/bash
# run_case.sh CASEDIR [MODE...]
# Takes one test program through the tool chain and compares what it prints
# under qemu-mips with the case's expected output.  A case folder holds
# prog.u (text ucode for ucasm), prog.sym (symbol-table description for
# mksymt), prog.c (what the program means, for readers) and expect.stdout.
# A program too long to keep as text has prog.u.sh instead, which writes
# prog.u on its standard output.
#
# A MODE is one word: [FRONT:]...PALVIN[/OSTREL].  PALVIN is "plain" (no
# option) or palvin's options with commas for blanks ("-O2", "-O2,-L",
# "-rege,2,-regr,2"); OSTREL, after a slash, is ostrel's options the same
# way ("plain/-oldreorg", "-O3/-O3,-oldreorg").  FRONT is "loopopt"
# (loopopt first), "yondle" or "yondle-all" (yondle with no option or with
# -inline_all first), or "swp": the program is also assembled with
# -noswpipe added, and the mode's line "SWP <mode>: pipelined" or "SWP
# <mode>: not pipelined" tells whether that changed the text (ostrel
# pipelines only when its own command line says -O2 or more).  The words
# "loopopt", "yondle" and "yondle-all" alone mean that front with plain.
# With no MODE "plain -O0 -O2 loopopt" run.  The tools come from the
# environment: UCASM, MKSYMT, TXT2BINASM, PALVIN, OSTREL, TELMAR, LOOPOPT,
# YONDLE for the yondle modes, and mips-linux-gnu-objcopy on the path for
# the swp modes.  Exit status 0 when every mode prints the expected output;
# otherwise each failing mode is named.
set -u
here=$(cd "$(dirname "$0")" && pwd)
case_dir=$(cd "$1" && pwd) || exit 2
shift
modes=("$@")
((${#modes[@]})) || modes=(plain -O0 -O2 loopopt)
tools=(UCASM MKSYMT TXT2BINASM PALVIN OSTREL TELMAR LOOPOPT)
[[ " ${modes[*]} " == *yondle* ]] && tools+=(YONDLE)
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
  in=prog.F fronts=() rest=$mode
  case $rest in loopopt | yondle | yondle-all) rest=$rest:plain ;; esac
  while [[ $rest == *:* ]]; do fronts+=("${rest%%:*}"); rest=${rest#*:}; done
  popts=${rest%%/*} aopts=
  [[ $rest == */* ]] && aopts=${rest#*/}
  [[ $popts == plain ]] && popts=
  IFS=, read -r -a popts <<< "$popts"
  IFS=, read -r -a aopts <<< "$aopts"
  swp=0 bad=0
  for front in "${fronts[@]}"; do
    case $front in
      loopopt)
        if ! "$LOOPOPT" $in prog.lo.F > log 2>&1; then echo "FAIL $mode: loopopt"; cat log; bad=1; break; fi
        in=prog.lo.F ;;
      yondle | yondle-all)
        yopts=()
        [[ $front == yondle-all ]] && yopts=(-inline_all)
        cp prog.T "${in%.F}.T" 2>/dev/null
        if ! "$YONDLE" $in -t prog.T "${yopts[@]}" -o prog.yo.F > log 2>&1; then
          echo "FAIL $mode: yondle"; cat log; bad=1; break
        fi
        in=prog.yo.F ;;
      swp) swp=1 ;;
      *) echo "run_case: $mode: no front $front"; exit 2 ;;
    esac
  done
  ((bad)) && { fail=1; continue; }
  cp prog.T "${in%.F}.T" 2>/dev/null
  rm -f prog.G prog.o prog got.stdout
  "$PALVIN" "${popts[@]}" -o prog.G $in > log 2>&1
  st=$?
  if [[ $st != 0 ]]; then
    echo "FAIL $mode: palvin status $st"; cat log; fail=1; continue
  fi
  if ! "$OSTREL" -G 0 "${aopts[@]}" -t prog.T -o prog.o prog.G > log 2>&1; then
    echo "FAIL $mode: ostrel"; cat log; fail=1; continue
  fi
  if ((swp)); then
    # The text with pipelining against the text without it.
    if ! "$OSTREL" -G 0 "${aopts[@]}" -noswpipe -t prog.T -o prog.nosw.o prog.G > log 2>&1; then
      echo "FAIL $mode: ostrel -noswpipe"; cat log; fail=1; continue
    fi
    mips-linux-gnu-objcopy -O binary -j .text prog.o prog.text &&
      mips-linux-gnu-objcopy -O binary -j .text prog.nosw.o prog.nosw.text ||
      { echo "run_case: objcopy"; exit 2; }
    if cmp -s prog.text prog.nosw.text; then echo "SWP $mode: not pipelined"; else echo "SWP $mode: pipelined"; fi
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
