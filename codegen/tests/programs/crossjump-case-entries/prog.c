/* What prog.u means.  f0's switch compiles to a case table of six entries
 * (selectors 1-6); entries 1, 2, 3, 4 and 6 all end at the label after the
 * switch, and the arm for 5 jumps there as well, so with cross jumping
 * (palvin -L) the table's entries stand next to jumps to the same place.
 * They are words of the table, never jumps to merge.  umain calls f0 with
 * 0-7 and records what it returns and the array it changes. */
#include <stdint.h>
typedef uint32_t U;
typedef int32_t S;
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
U ga0[4] = {11, 22, 33, 44};

U f0(U p0)
{
  switch ((S)p0) {
  case 2:
    break;
  case 5:
    ga0[1] = ga0[1] + 7;
    break;
  case 3: case 6:
    break;
  default:
    break;
  }
  return ga0[1] * 3 + p0;
}

void umain(void)
{
  U i;
  for (i = 0; i < 8; i++) res[i] = f0(i);
  for (i = 0; i < 4; i++) res[8 + i] = ga0[i];
}

#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
