# Sourced by the golden runner in each palvin case's work directory: the
# case's text ucode and symbol-table description become the files its command
# line reads (<name>.in and <name>.st name them; f.F and f.T otherwise).
input=f.F
[[ -f $src/$name.in ]] && read -r input < "$src/$name.in"
symtab=f.T
[[ -f $src/$name.st ]] && read -r symtab < "$src/$name.st"
if [[ -f $src/$name.u ]]; then
  "$MIPS_BIN_DIR/testsupport/ucode/ucasm" "$src/$name.u" "$input" || return 1
fi
if [[ -f $src/$name.sym ]]; then
  "$MIPS_BIN_DIR/testsupport/symtab/mksymt" "$src/$name.sym" "$symtab" || return 1
fi
return 0
