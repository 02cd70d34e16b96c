#include <stdio.h>
/* MIPS32r2 words: seb/seh (SPECIAL3), ext/ins, mul (SPECIAL2), clz. */
volatile int v = 0x12345687;
__attribute__((noinline)) int ops(int x, int y) {
  signed char c = (signed char)x;
  short h = (short)y;
  unsigned f = ((unsigned)x >> 5) & 0x3ff;
  return c + h + (int)f + x * y + __builtin_clz((unsigned)y | 1);
}
int main(void) { printf("%d\n", ops(v, v >> 3)); return 0; }
