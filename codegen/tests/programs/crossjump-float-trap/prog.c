/* What prog.u means.  Both arms of f1's if end in the same two floating
 * compare-and-trap statements (trap 7 when g1 == 1.5, and when g1 <
 * -100.0); with cross jumping (palvin -L) the arms share them.  g1 stays
 * 2.5, so nothing traps. */
#include <stdint.h>
typedef uint32_t U;
typedef int32_t S;
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
U g0 = 40;
float g1 = 2.5f;

static void trap_if(int c) { if (c) __builtin_trap(); }

U f1(U p0)
{
  if (p0) {
    g0 = g0 + 3;
    trap_if(g1 == 1.5f);
    trap_if(g1 < -100.0f);
  } else {
    g0 = g0 - 5;
    trap_if(g1 == 1.5f);
    trap_if(g1 < -100.0f);
  }
  return g0 * 2 + p0;
}

void umain(void)
{
  res[0] = f1(0);
  res[1] = f1(1);
  res[2] = f1(5);
  res[3] = f1(0);
  res[4] = g0;
}

#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
