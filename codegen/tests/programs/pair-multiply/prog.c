/* 64-bit products on register pairs: two pairs, a pair by itself, and a pair by signed and unsigned constants */
#include <stdint.h>
/* Multiplies 64-bit values modulo 2^64 and records the products. umain calls f1 four times; f1
   leaves five products in g1 to g5, and put must copy them to res before the next call overwrites
   them. Each call fills ten words of res, high word first. */
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
#ifdef HOST
#include <stdio.h>
U res[64];
#else
extern U res[64];
#endif
SQ g1; Q g2; SQ g3; SQ g4; SQ g5;
U f1(U p0, U p1, U p2, U p3)
{
  SQ a, b;
  a = (SQ)(((Q)p0 << 32) | (Q)p1);
  b = (SQ)(((Q)p2 << 32) | (Q)p3);
  g1 = (SQ)((Q)a * (Q)b);
  g2 = (Q)a * (Q)0xfffffffdu;
  /* -3 is widened with its sign, 0xfffffffd above with zeros: for a = 0xffffffff, g2 is
     0xfffffffc00000003 and g3 is 0xfffffffd00000003. */
  g3 = (SQ)((Q)a * (Q)(SQ)-3LL);
  g4 = (SQ)((Q)a * (Q)a);
  g5 = (SQ)((Q)b * (Q)(SQ)7LL);
  return 0u;
}
static void put(int i, Q v) { res[i] = (U)(v >> 32); res[i + 1] = (U)v; }
void umain(void)
{
  f1(0x12345678u, 0x9abcdef0u, 0xfedcba98u, 0x76543210u);
  put(0, (Q)g1); put(2, g2); put(4, (Q)g3); put(6, (Q)g4); put(8, (Q)g5);
  f1(0x0u, 0xffffffffu, 0x0u, 0xffffffffu);
  put(10, (Q)g1); put(12, g2); put(14, (Q)g3); put(16, (Q)g4); put(18, (Q)g5);
  f1(0x80000000u, 0x0u, 0xffffffffu, 0xffffffffu);
  put(20, (Q)g1); put(22, g2); put(24, (Q)g3); put(26, (Q)g4); put(28, (Q)g5);
  f1(0xffffffffu, 0xfffffffeu, 0x7fffffffu, 0x80000001u);
  put(30, (Q)g1); put(32, g2); put(34, (Q)g3); put(36, (Q)g4); put(38, (Q)g5);
}
#ifdef HOST
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
