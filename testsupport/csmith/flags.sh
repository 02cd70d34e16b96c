# flags.sh: sourced by the csmith tester's scripts.  A campaign's cells may
# be built with extra flags, written in one string, FLAGS: gcc's flags, then
# optionally the word "csmith" and csmith's own options, e.g.
#   -fno-omit-frame-pointer
#   -ffunction-sections -fdata-sections
#   -G 0 csmith --float
#   -march=mips2
# An -march=ISA among gcc's flags is the cells' ISA (run_seeds.sh -m ISA
# puts it there): it reaches the cells' objects and the references, as every
# gcc flag does; the start routine and the run-time stay MIPS I.
# The string is the cells' identity in results lines, the summary's table
# and the folders a campaign keeps; "" (no extra flags) is the default.
#
# parse_flags FLAGS [CSMITH_OPTS] sets
#   flags_id      FLAGS with CSMITH_OPTS joined to its csmith part, one
#                 blank between words ("" when there are none)
#   gcc_flags     gcc's words, for the cell and the reference alike
#   ref_flags     the same without -G N: gcc uses no small data in
#                 position-independent code and its assembler refuses -G
#                 there, so the reference is built without it
#   csmith_flags  csmith's words
#   flags_dir     a folder name for the string ("" for the default)
parse_flags() {
  local w skip=0 in_csmith=0
  local -a g=() r=() c=()
  local -
  set -f
  # shellcheck disable=SC2086
  set -- $1 ${2:+csmith $2}
  for w in "$@"; do
    if [[ $w == csmith ]]; then in_csmith=1; continue; fi
    if ((in_csmith)); then c+=("$w"); continue; fi
    g+=("$w")
    if ((skip)); then skip=0; continue; fi
    if [[ $w == -G ]]; then skip=1; continue; fi
    [[ $w == -G[0-9]* ]] && continue
    r+=("$w")
  done
  gcc_flags=${g[*]} ref_flags=${r[*]} csmith_flags=${c[*]}
  flags_id=$gcc_flags
  [[ -n $csmith_flags ]] && flags_id=${flags_id:+$flags_id }"csmith $csmith_flags"
  flags_dir=
  for w in $flags_id; do
    w=${w##-}; w=${w##-}
    flags_dir+=${flags_dir:+_}${w//[^A-Za-z0-9.=+-]/_}
  done
}

# own_order SEED: the byte order a seed runs in when none is asked for,
# little-endian for a third of them (SEED % 3 == 0; an atomics program aN
# by its number N); a program of our own (a .c file) big-endian.
own_order() {
  local n=${1#a}
  if [[ $n =~ ^[0-9]+$ ]] && ((n % 3 == 0)); then echo el; else echo eb; fi
}

# seed_name SEED: the seed as results lines name it (a .c file by its name
# without folder and .c).
seed_name() {
  local n=${1##*/}
  echo "${n%.c}"
}
