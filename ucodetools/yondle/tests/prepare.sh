# Sourced by the golden runner in each yondle case's work directory: in.F is
# the case's text ucode <name>.u through ucasm, or the suite's strings
# program; in.T is the case's table <name>.sym through mksymt, or the
# strings program's; fb is the feedback file <name>.fbd describes, through
# mkfeedback; the files of <name>.inputs/ are copied in.  <name>.from names a
# fixture pair of the tree (X.u and X.sym, X relative to the source
# directory) for in.F and in.T instead, its byte-order placeholders filled
# in for big-endian.  The strings program is built once, in the
# runner's top directory.
progs=$MIPS_SRC_DIR/codegen/tests/programs
if [[ ! -f ../../strings.F || ! -f ../../strings.T ]]; then
  "$MIPS_BIN_DIR/testsupport/ucode/ucasm" "$progs/strings.u" ../../strings.F || return 1
  "$MIPS_BIN_DIR/testsupport/symtab/mksymt" "$progs/strings.sym" ../../strings.T || return 1
fi
if [[ -f $src/$name.sym ]]; then
  "$MIPS_BIN_DIR/testsupport/symtab/mksymt" "$src/$name.sym" in.T || return 1
else
  cp ../../strings.T in.T || return 1
fi
if [[ -f $src/$name.fbd ]]; then
  "$MIPS_BIN_DIR/testsupport/feedback/mkfeedback" "$src/$name.fbd" fb || return 1
fi
if [[ -f $src/$name.from ]]; then
  read -r from < "$src/$name.from"
  sed 's/@C0@/3/g; s/@S1@/6/g; s/@C2@/11/g; s/@S3@/14/g' "$MIPS_SRC_DIR/$from.u" > from.u &&
    "$MIPS_BIN_DIR/testsupport/ucode/ucasm" from.u in.F &&
    "$MIPS_BIN_DIR/testsupport/symtab/mksymt" "$MIPS_SRC_DIR/$from.sym" in.T && rm from.u || return 1
elif [[ -f $src/$name.u ]]; then
  "$MIPS_BIN_DIR/testsupport/ucode/ucasm" "$src/$name.u" in.F || return 1
else
  cp ../../strings.F in.F || return 1
fi
if [[ -d $src/$name.inputs ]]; then cp "$src/$name.inputs"/* . || return 1; fi
return 0
