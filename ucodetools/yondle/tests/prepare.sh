# Sourced by the golden runner in each yondle case's work directory: in.F is
# the case's text ucode <name>.u through ucasm, or the suite's strings
# program; in.T is the strings program's symbol table; the files of
# <name>.inputs/ are copied in.  The strings program is built once, in the
# runner's top directory.
progs=$MIPS_SRC_DIR/codegen/tests/programs
if [[ ! -f ../../strings.F || ! -f ../../strings.T ]]; then
  "$MIPS_BIN_DIR/testsupport/ucode/ucasm" "$progs/strings.u" ../../strings.F || return 1
  "$MIPS_BIN_DIR/testsupport/symtab/mksymt" "$progs/strings.sym" ../../strings.T || return 1
fi
cp ../../strings.T in.T || return 1
if [[ -f $src/$name.u ]]; then
  "$MIPS_BIN_DIR/testsupport/ucode/ucasm" "$src/$name.u" in.F || return 1
else
  cp ../../strings.F in.F || return 1
fi
if [[ -d $src/$name.inputs ]]; then cp "$src/$name.inputs"/* . || return 1; fi
return 0
