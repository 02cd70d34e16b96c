/* What prog.u means.  MOD takes the sign of the divisor: 13 MOD -8 is -3,
 * -13 MOD -8 is -5, 7 MOD -8 is -1. */
#include <stdint.h>
typedef uint32_t U;
typedef int32_t S;
extern U res[64];
static S mod(S a, S b) { S r = a % b; if (r != 0 && ((r < 0) != (b < 0))) r += b; return r; }
S rem(S p)
{
  S r = 0;
  if (mod(p, -8) != 0) r = mod(p, -8);
  return r;
}
void umain(void)
{
  res[0] = (U)rem(13);
  res[1] = (U)rem(-13);
  res[2] = (U)rem(16);
  res[3] = (U)rem(-1);
  res[4] = (U)rem(7);
  res[5] = (U)rem(-16);
}
