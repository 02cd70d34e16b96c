# Sourced by the golden runner in each yondle case's work directory: in.F is
# the case's text ucode <name>.u through ucasm, or the suite's strings
# program; in.T is the case's table <name>.sym through mksymt, or the
# strings program's; fb is the feedback file <name>.fbd describes, through
# mkfeedback; the files of <name>.inputs/ are copied in.  The strings program is built once, in the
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
if [[ -f $src/$name.u ]]; then
  "$MIPS_BIN_DIR/testsupport/ucode/ucasm" "$src/$name.u" in.F || return 1
else
  cp ../../strings.F in.F || return 1
fi
if [[ -d $src/$name.inputs ]]; then cp "$src/$name.inputs"/* . || return 1; fi
return 0
