/* maximum and minimum of 64-bit register pairs, signed and unsigned, of two pairs and of a pair and a constant */
#include <stdint.h>
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
#ifdef HOST
#include <stdio.h>
U res[64];
#else
extern U res[64];
#endif
SQ g1; SQ g2; Q g3; Q g4; SQ g5; Q g6;
static SQ maxi(SQ x, SQ y) { return x >= y ? x : y; }
static SQ mini(SQ x, SQ y) { return x <= y ? x : y; }
static Q maxk(Q x, Q y) { return x >= y ? x : y; }
static Q mink(Q x, Q y) { return x <= y ? x : y; }
U f1(U p0, U p1, U p2, U p3)
{
  SQ a, b;
  a = (SQ)(((Q)p0 << 32) | (Q)p1);
  b = (SQ)(((Q)p2 << 32) | (Q)p3);
  g1 = maxi(a, b);
  g2 = mini(a, b);
  g3 = maxk((Q)a, (Q)b);
  g4 = mink((Q)a, (Q)b);
  g5 = maxi(a, (SQ)-5LL);
  g6 = mink((Q)b, (Q)0x80000000u);
  return 0u;
}
static void put(int i, Q v) { res[i] = (U)(v >> 32); res[i + 1] = (U)v; }
void umain(void)
{
  static const U args[5][4] = {
      {0x0u, 0x1u, 0x0u, 0x2u},                  /* the low words decide */
      {0x1u, 0x0u, 0x0u, 0xffffffffu},           /* the high words decide */
      {0xffffffffu, 0xfffffffbu, 0x0u, 0x7u},    /* -5 against 7: signed and unsigned disagree */
      {0x80000000u, 0x0u, 0x7fffffffu, 0xffffffffu},
      {0x12345678u, 0x9abcdef0u, 0x12345678u, 0x9abcdef0u},
  };
  int k;
  for (k = 0; k < 5; k++) {
    f1(args[k][0], args[k][1], args[k][2], args[k][3]);
    put(12 * k, (Q)g1); put(12 * k + 2, (Q)g2); put(12 * k + 4, g3);
    put(12 * k + 6, g4); put(12 * k + 8, (Q)g5); put(12 * k + 10, g6);
  }
}
#ifdef HOST
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
