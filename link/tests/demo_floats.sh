# The demo's doubles program (scripts/demo/floats.sh: palvin, ostrel and
# telmar only) prints under qemu-mips the values the host computes.
set -u
bash "$MIPS_SRC_DIR/scripts/demo/floats.sh" "$MIPS_BIN_DIR" "$MIPS_SRC_DIR/codegen/tests/programs" \
  "$MIPS_SRC_DIR/scripts/demo" || { echo "FAIL: build"; exit 1; }
got=$(qemu-mips ./floats); st=$?
want=$(awk 'BEGIN { h = 0; for (k = 1; k <= 10; k++) h += 1.0 / k
  printf "%.6f\n%.6f\n%.6f\n", h, (3 * 1.5 + 2) * 1.5 + 1, (7+2+9+4+0+5+1+8+3+6) / 10 }')
if [ "$got" != "$want" ] || [ $st != 0 ]; then
  echo "FAIL: printed (status $st):"; echo "$got"; echo "host:"; echo "$want"; exit 1
fi
echo "1 passed, 0 failed"
