#!/bin/bash
# run_atomics.sh [OPTIONS] [PROGRAMS...]
# The atomics programs (atomics.py's, seeds aN) through the csmith tester's
# cells: each program at every level, in both byte orders, whole as a
# dynamic program and as a shared object (kinds exe so), each compared with
# the reference (the cross gcc's default build under qemu) whose output the
# host's build of the same program must give too.  PROGRAMS are numbers or
# ranges FIRST-LAST (default 1-8, the set: three to four minutes with 4
# jobs on an idle machine); OPTIONS are run_seeds.sh's (-j -o -f -m -l -k -e --resume
# --strict), -e and -k replacing the defaults.  Results, table and exit
# status as run_seeds.sh gives them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
opts=() progs=() have_e=0 have_k=0
while [[ $# -gt 0 ]]; do
  case $1 in
    -j|-o|-f|-m|-l) opts+=("$1" "$2"); shift 2 ;;
    -e) have_e=1; opts+=("$1" "$2"); shift 2 ;;
    -k) have_k=1; opts+=("$1" "$2"); shift 2 ;;
    --resume|--strict) opts+=("$1"); shift ;;
    -*) echo "usage: run_atomics.sh [run_seeds.sh's options] [PROGRAMS...]" >&2; exit 2 ;;
    *) if [[ $1 =~ ^a?([0-9]+)-a?([0-9]+)$ ]]; then progs+=("a${BASH_REMATCH[1]}-a${BASH_REMATCH[2]}")
       elif [[ $1 =~ ^a?([0-9]+)$ ]]; then progs+=("a${BASH_REMATCH[1]}")
       else echo "run_atomics: '$1' is no program number" >&2; exit 2; fi
       shift ;;
  esac
done
((have_e)) || opts+=(-e "eb el")
((have_k)) || opts+=(-k "exe so")
((${#progs[@]})) || progs=(a1-a8)
exec bash "$here/run_seeds.sh" "${opts[@]}" "${progs[@]}"
