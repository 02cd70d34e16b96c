/* What prog.u means.  The two arms of f3's if call f2 with the same
 * arguments but the second and store its result alike, so the code of the
 * arms is the same from the third argument on.  A common tail may not begin
 * there, inside the argument list, where the first arguments are already
 * in their registers and p1, loaded once in the else arm for its second
 * and its fourth argument, is held in another: with cross jumping (palvin
 * -L) only the store of the result is shared.  The fifth argument travels
 * in memory. */
#include <stdint.h>
typedef uint32_t U;
typedef int32_t S;
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
S ga0[8] = {5, -6, 7, -8, 9, -10, 11, -12};
S ga1[8] = {3, -5, 7, 11, -13, 17, 19, -23};

U f2(U p0, U p1, U p2, U p3, U p4)
{
  return p0 + p1 * 3 + p2 * 5 + p3 * 7 + p4 * 11;
}

U f3(U p0, U p1, U p2, U p3)
{
  U l0;
  if (p3)
    l0 = f2(1, 0, p0, p2 ^ (U)(ga1[(0u - p1) & 7] * 3 > ga1[(p1 - p2) & 7]), (U)ga0[5]);
  else
    l0 = f2(1, p1, p0, p2 ^ (U)(ga1[(0u - p1) & 7] * 3 > ga1[(p1 - p2) & 7]), (U)ga0[5]);
  return l0;
}

void umain(void)
{
  U i;
  for (i = 0; i < 8; i++) res[i] = f3(i * 7 + 3, i * 5 + 1, i * 3 + 2, i & 1);
}

#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
