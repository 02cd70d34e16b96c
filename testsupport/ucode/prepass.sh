# Sourced by the code generator's whole-program scripts.  When UCODE_PREPASS
# names a program (the loop optimizer), every ucode file those scripts
# assemble is passed through it first, in place, as `PROGRAM in.F out.F`:
# the same programs must then print the same through both paths.  What the
# program prints goes to FILE.prepass.log.
ucode_prepass() {  # file.F
  [[ -z ${UCODE_PREPASS:-} ]] && return 0
  local f=$1
  if ! "$UCODE_PREPASS" "$f" "$f.pre" > "$f.prepass.log" 2>&1; then
    echo "prepass failed on $f:"
    cat "$f.prepass.log"
    return 1
  fi
  mv "$f.pre" "$f"
}
