# Sourced by the golden runner in each kimber case's work directory: the
# case's input becomes in.bin (text ucode <name>.u through ucasm, or raw
# bytes <name>.hex), and the files of <name>.inputs/ are copied in.
if [[ -f $src/$name.u ]]; then
  "$MIPS_BIN_DIR/testsupport/ucode/ucasm" "$src/$name.u" in.bin || return 1
elif [[ -f $src/$name.hex ]]; then
  printf "$(tr -cd '0-9a-fA-F' < "$src/$name.hex" | sed 's/../\\x&/g')" > in.bin
fi
if [[ -d $src/$name.inputs ]]; then cp "$src/$name.inputs"/* . || return 1; fi
return 0
