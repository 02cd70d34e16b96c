#!/bin/bash
# table.sh [-j N] [--subset] [-p "PROGS"] [-O "OPTS"] [-o "ORDERS"] [-w DIR] TELMAR FDECHECK
# The unwind table: every program of programs.sh at every option set (O0
# O2 Os O2fp: -O2 with a frame pointer) in both byte orders, linked by
# telmar as one program ("exe") and as a shared object under a program
# ("so"), each beside GNU ld's link of the same objects (group.sh).  Prints
# the table, one cell a line ("right", "refused: <telmar's message>",
# or "WRONG: <how>"), then the counts and
# the cells not as programs.sh expects them.
# --subset: the few cells CI runs, each program once, the option sets and
# byte orders spread over them.  -j runs that many groups at once (default
# 1); -w keeps the groups' folders in DIR (default: a temporary one,
# removed).  Exit status 1 when a cell is WRONG or not as expected.
set -u
jobs=1 subset=0 work='' progs='' opts="O0 O2 Os O2fp" orders="eb el"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/programs.sh"
progs=$PROGRAMS
while [[ $# -gt 2 ]]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    --subset) subset=1; shift ;;
    -p) progs=$2; shift 2 ;;
    -O) opts=$2; shift 2 ;;
    -o) orders=$2; shift 2 ;;
    -w) work=$2; shift 2 ;;
    *) echo "usage: table.sh [-j N] [--subset] [-p PROGS] [-O OPTS] [-o ORDERS] [-w DIR] TELMAR FDECHECK" >&2; exit 2 ;;
  esac
done
[[ $# == 2 ]] || { echo "usage: table.sh [options] TELMAR FDECHECK" >&2; exit 2; }
TELMAR=$(realpath "$1") FDECHECK=$(realpath "$2")
export TELMAR FDECHECK
if [[ -z $work ]]; then work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT; fi
mkdir -p "$work" || exit 2

groups=()
if [[ $subset == 1 ]]; then
  groups=("backtrace O2 eb" "pthread_exit Os el" "pthread_cancel O0 eb" "throw O2fp el"
          "rtti Os eb" "inline O2 el" "static O0 el" "cross O2 eb" "global_ctor O2 eb")
else
  for p in $progs; do for o in $opts; do for b in $orders; do groups+=("$p $o $b"); done; done; done
fi
export G=$here/group.sh W=$work
printf '%s\n' "${groups[@]}" |
  xargs -P "$jobs" -I{} bash -c 'set -- {}; bash "$G" "$1" "$2" "$3" "$W/$1.$2.$3"' > "$work/cells.txt"
# The cells in table order.
for g in "${groups[@]}"; do
  for k in exe so; do
    line=$(grep -F "$g $k	" "$work/cells.txt")
    [[ -n $line ]] || line="$g $k	WRONG: the group printed nothing"
    printf '%s\n' "$line"
  done
done > "$work/table.txt"
awk -F'\t' '{ printf "%-30s %s\n", $1, $2 }' "$work/table.txt"
right=$(grep -c '	right$' "$work/table.txt")
refused=$(grep -c '	refused: ' "$work/table.txt")
wrong=$(grep -c '	WRONG: ' "$work/table.txt")
echo "cells: $right right, $refused refused, $wrong WRONG"
# A program expected to run refused, or one expected refused linked.
unexpected=0
while IFS=$'\t' read -r cellname result; do
  program "${cellname%% *}"
  if [[ $expect == right && $result == refused:* ]] || [[ $expect == refused && $result != refused:* ]]; then
    echo "UNEXPECTED: $cellname: $result (expected $expect)"
    unexpected=$((unexpected + 1))
  fi
done < "$work/table.txt"
[[ $wrong == 0 && $unexpected == 0 ]]
