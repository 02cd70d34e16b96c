/* the 64-bit divisions of pair-divide (first three calls) in a leaf procedure whose ten register variables take registers 4-13: every division borrows its scratch registers from outside the pool and gives them back: the variables sum to 55 */
#include <stdint.h>
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
#ifdef HOST
#include <stdio.h>
U res[64];
#else
extern U res[64];
#endif
SQ g1; Q g2; SQ g3; Q g4; SQ g5; SQ g6; Q g7; SQ g8;
static SQ modi(SQ x, SQ y) { SQ r = x % y; if (r != 0 && ((r < 0) != (y < 0))) r += y; return r; }
U f1(U p0, U p1, U p2, U p3)
{
  SQ a, b;
  S v0 = 1, v1 = 2, v2 = 3, v3 = 4, v4 = 5, v5 = 6, v6 = 7, v7 = 8, v8 = 9, v9 = 10;
  a = (SQ)(((Q)p0 << 32) | (Q)p1);
  b = (SQ)(((Q)p2 << 32) | (Q)p3);
  g1 = a / b;
  g2 = (Q)a / (Q)b;
  g3 = a % b;
  g4 = (Q)a % (Q)b;
  g5 = modi(a, b);
  g6 = a / (SQ)-7LL;
  g7 = (Q)a % (Q)10u;
  g8 = modi(a, (SQ)-3LL);
  return (U)(v0 + v1 + v2 + v3 + v4 + v5 + v6 + v7 + v8 + v9);
}
static void put(int i, Q v) { res[i] = (U)(v >> 32); res[i + 1] = (U)v; }
void umain(void)
{
  static const U args[4][4] = {
      {0x12345678u, 0x9abcdef0u, 0x0u, 0x12345u},          /* a large dividend by a small divisor */
      {0xfedcba98u, 0x76543210u, 0x0u, 0x7u},              /* negative by positive */
      {0x7fffffffu, 0xffffffffu, 0xffffffffu, 0xfffffff0u}, /* by -16: above 2^63 unsigned */
      {0x80000000u, 0x1u, 0x80000000u, 0x0u},              /* divisor's magnitude 2^63 */
  };
  int k;
  for (k = 0; k < 3; k++) {
    res[48 + k] = f1(args[k][0], args[k][1], args[k][2], args[k][3]);
    put(16 * k, (Q)g1); put(16 * k + 2, g2); put(16 * k + 4, (Q)g3); put(16 * k + 6, g4);
    put(16 * k + 8, (Q)g5); put(16 * k + 10, (Q)g6); put(16 * k + 12, g7); put(16 * k + 14, (Q)g8);
  }
}
#ifdef HOST
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
