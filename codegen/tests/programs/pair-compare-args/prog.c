/* 64-bit comparisons as the arguments of a call, in every argument
   register, signed and unsigned, against variables and against constants
   (some converted between the two 64-bit types). */
#include <stdint.h>
typedef uint32_t U;
typedef int64_t SQ;
typedef uint64_t Q;
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
SQ gq0, gq1;
int f0(int a, int b, int c, int d) { return a + b * 2 + c * 4 + d * 8; }
void umain(void)
{
  gq0 = 5;
  gq1 = -1;
  res[0] = f0(gq0 != gq1, gq0 < gq1, gq0 > gq1, gq0 == gq1);
  res[1] = f0((Q)gq0 < (Q)gq1, (Q)gq0 > (Q)gq1, (Q)gq1 <= (Q)gq0, (Q)gq1 >= (Q)gq0);
  res[2] = f0(gq0 <= 5, gq1 >= -1, gq0 != 5, gq1 < 0);
  res[3] = f0((Q)gq0 > (Q)-598LL, (Q)gq1 > (Q)-598LL, (Q)gq1 == (Q)-1LL, (Q)gq0 < (Q)0xffffffffu);
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
