/* At -O3 tail() ends in a jump to leaf(), whose register-live record comes
   just before it; pick(), the next procedure, jumps through a case table
   that needs no bounds check, so v, set in a temporary register in the
   jump's own block, reaches the return only through the table.  Printed:
   res[0..63], one word a line. */
#include <stdint.h>
typedef int32_t S;
extern S res[64];

S leaf(S a) { return a * 3 + 1; }

S tail(S a) { return leaf(a + 2); }

S pick(S k)
{
  S v = 31;
  switch (k & 3) {
  case 0: res[8] = 100; break;
  case 1: res[9] = 200; break;
  case 3: v += 2; break;
  default: break;
  }
  return v;
}

void umain(void)
{
  res[0] = tail(4);
  res[1] = pick(0);
  res[2] = pick(1);
  res[3] = pick(2);
  res[4] = pick(3);
  res[5] = pick(5);
}
