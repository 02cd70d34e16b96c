#!/usr/bin/env bash
# Tree building through palvin itself:
#   - the "Tree dump after Build" sections of -e dumps of the fixtures here
#     against the dumps worked out by hand (<name>.dump, options in
#     <name>.args);
#   - the same with -d, on the error stream;
#   - the ucode dump (-u) of <name>.u read back by kimber -n against
#     <name>.kimber: the procedures' statements in post order;
#   - the -v echo of a comment after a procedure entry;
#   - malformed input: its internal error and status 1;
#   - every ucode fixture of the code generator's tests and the demo of
#     kimber builds its trees without an error of tree building.
# The later phases run as well; only what tree building decides is checked.
set -u
src=${MIPS_SRC_DIR:?}/codegen/tests/build_fixtures
bin=${MIPS_BIN_DIR:?}
palvin=$bin/codegen/palvin
ucasm=$bin/testsupport/ucode/ucasm
mksymt=$bin/testsupport/symtab/mksymt
kimber=$bin/kimber/kimber
pass=0
fail=0

ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }

for tool in "$palvin" "$ucasm" "$mksymt" "$kimber"; do
  [[ -x $tool ]] || { echo "missing $tool"; exit 1; }
done

printf 'file 1 f.c\nendfile\n' > f.sym
"$mksymt" f.sym f.T || { echo "mksymt failed"; exit 1; }

# The Build sections of a dump file (the other phases' dumps follow each).
build_dumps() { awk '/^Tree dump after /{ p = ($0 == "Tree dump after Build") } p' "$1"; }

# name source: assembles the source into <name>.F, with the table beside it.
prepare() {
  "$ucasm" "$2" "$1.F" && cp f.T "$1.T"
}

# ---- dumps ----
for dump in "$src"/*.dump; do
  name=$(basename "$dump" .dump)
  args=()
  [[ -f $src/$name.args ]] && read -r -a args < "$src/$name.args"
  prepare "$name" "$src/$name.u" || { bad "$name: ucasm"; continue; }
  "$palvin" "${args[@]+"${args[@]}"}" -temp "$name.tmp" -e "$name.txt" "$name.F" 2> "$name.err"
  status=$?
  build_dumps "$name.txt" > "$name.got"
  if cmp -s "$dump" "$name.got" && ! grep -q ": build, line" "$name.err"; then
    ok
  else
    bad "$name: dump (status $status)"
    diff "$dump" "$name.got" | head -20
    head -5 "$name.err"
  fi
done

# ---- -d: the same dump on the error stream ----
prepare d_jumps "$src/jumps.u"
"$palvin" -d -temp d_jumps.tmp d_jumps.F > /dev/null 2> d_jumps.err
build_dumps d_jumps.err > d_jumps.got
if cmp -s "$src/jumps.dump" d_jumps.got; then ok; else bad "-d: dump"; diff "$src/jumps.dump" d_jumps.got | head; fi

# ---- the ucode dump, read back ----
# -g1 leaves out label optimisation: the dump shows the trees as tree
# building and translation leave them.
for want in "$src"/*.kimber; do
  name=$(basename "$want" .kimber)
  prepare "u_$name" "$src/$name.u" || { bad "$name: ucasm"; continue; }
  rm -f "u_$name.U"
  "$palvin" -g1 -temp "u_$name.tmp" -u "u_$name.U" "u_$name.F" 2> "u_$name.err"
  "$kimber" -n "u_$name.U" > "u_$name.txt" 2> /dev/null
  if cmp -s "$want" "u_$name.txt"; then
    ok
  else
    bad "$name: ucode dump"
    diff "$want" "u_$name.txt" | head -20
  fi
done

# ---- -v: the comment right after an entry ----
cat > verbose.u <<'EOF'
 BGN  0 3 0
 COMM before the entry
 ENT  J 1 2 0 0 1
 COMM proc_name   
 COMM later
 RET 
 END  2
 STP  0
EOF
prepare verbose verbose.u
"$palvin" -temp verbose.tmp -v verbose.F 2> verbose.err
if [[ $(cat verbose.err) == "palvin: proc_name" ]]; then ok; else bad "-v: $(cat verbose.err)"; fi

# ---- malformed input ----
# name, position, message, then the ucode lines.
malformed() {
  local name=$1 position=$2 message=$3 line=$4
  shift 4
  printf '%s\n' "$@" > "$name.u"
  prepare "$name" "$name.u" || { bad "$name: ucasm"; return; }
  "$palvin" -temp "$name.tmp" "$name.F" > "$name.out" 2> "$name.err"
  local status=$?
  printf 'palvin: internal  : line %s : build, line %s\n                %s\n' \
    "$line" "$position" "$message" > "$name.want"
  if [[ $status == 1 ]] && cmp -s "$name.want" "$name.err"; then
    ok
  else
    bad "$name: status $status"
    diff "$name.want" "$name.err" | head -10
  fi
}
ENT=(" BGN  0 3 0" " ENT  J 1 2 0 0 1")
END=(" RET " " END  2" " STP  0")

ldcs=()
for ((i = 0; i < 15001; i++)); do ldcs+=(" LDC  J 32 1"); done
malformed overflow 140 "u-code stack overflow" 0 "${ENT[@]}" "${ldcs[@]}" "${END[@]}"
malformed underflow 150 "u-code stack underflow" 3 "${ENT[@]}" " LOC  1 3" " LDC  J 32 1" \
  " ISTR J 0 0 4 1" "${END[@]}"
malformed not_empty 160 "u-code stack not empty" 4 "${ENT[@]}" " LOC  1 4" " LDC  J 32 1" \
  "L5 LAB  0 0" "${END[@]}"
malformed before_entry 170 "u-code outside a procedure" 0 " BGN  0 3 0" " LDC  J 32 1" \
  " STR  J M 2 -4 4" " STP  0"
malformed short_table 1280 "XJP selector beyond jump table" 0 "${ENT[@]}" " UJP  L13" \
  "L10 CLAB 2" " UJP  L11" " UJP  L12" "L11 LAB  0 0" "L12 LAB  0 0" "L13 LAB  0 0" \
  " LDC  J 32 3" " XJP  J L10 L12 0 5" "${END[@]}"
malformed short_def 1240 "DEF shorter than its local variables" 0 "${ENT[@]}" \
  " LDA  M 2 -24 4 -24" " STR  A M 2 -28 4" " DEF  M 16" "${END[@]}"
malformed ldef 1223 "LDEF before LAB" 0 "${ENT[@]}" "L9 LDEF 0 4" "${END[@]}"
malformed non_ujp 1302 "non UJP u-code in jump table" 0 "${ENT[@]}" " LOD  J M 2 -4 4" \
  " XJP  J L10 L11 0 1" "L10 CLAB 2" " UJP  L11" "L11 LAB  0 0" "${END[@]}"
malformed no_stp 2253 "unexpected u-code" 0 "${ENT[@]}" " RET " " END  2"

# ---- every ucode fixture builds its trees ----
while IFS= read -r -d '' u; do
  case $u in "$src"/*) continue ;; esac
  fixtures=$((${fixtures:-0} + 1))
  name=fx${fixtures}_$(basename "$u" .u)
  prepare "$name" "$u" || continue  # not meant as binary ucode
  "$palvin" -temp "$name.tmp" -o "$name.G" "$name.F" > /dev/null 2> "$name.err"
  if grep -q ": build, line" "$name.err" ||
     grep -A30 -E "AddressSanitizer|runtime error" "$name.err" | grep -q -E "build_(tree|expr)\.cpp|pdefs\.cpp"; then
    bad "$u builds no trees"
    head -5 "$name.err"
  else
    ok
  fi
done < <(find "$MIPS_SRC_DIR/codegen/tests" "$MIPS_SRC_DIR/kimber/demo" -name '*.u' -print0 | sort -z)

echo "$pass passed, $fail failed"
((fail == 0))
