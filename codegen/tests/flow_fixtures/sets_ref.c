/* member and build of sets.u in C, element by element. */
#include <string.h>

#include "sets_common.h"

int x, lo, hi;
int r[16];
unsigned char s4[4], s1[4], s16[16], t16[16], out[128];

static int in_range(int i) { return i >= lo && i <= hi; }

void member(void) {
  static const int constant[] = {1, 40, 127};
  r[0] = has(s4, 4, x);
  r[1] = has(s1, 1, x);
  r[2] = has(s16, 16, x);
  r[3] = has(s16, 16, 40);
  /* Element 200 lies beyond the 128 that 16 bytes hold, so this is 0 whatever the set contains. */
  r[4] = has(s16, 16, 200);
  r[5] = x >= 0 && x < 128 && in_range(x);
  r[6] = memcmp(s16, t16, 16) == 0;
  r[7] = !r[6];
  r[8] = 1;
  /* Membership in s16 with lo added; a lo outside 0 to 127 adds nothing. */
  r[9] = has(s16, 16, x) || (x == lo && x >= 0 && x < 128);
  r[10] = has(t16, 16, x) && !has(s16, 16, x);
  r[11] = x == constant[0] || x == constant[1] || x == constant[2];
}

void build(void) {
  /* Clears bytes 0-8 and 12-95. Bytes 9-11 and those from 96 on keep the driver's filler, which
     its tail output shows. */
  memset(out, 0, 9);
  memset(out + 12, 0, 84);
  for (int i = 0; i < 32; i++)
    if (has(s4, 4, i) || i == x) put(out, 4, i);
  for (int i = 0; i < 32; i++)
    if (in_range(i)) put(out + 4, 4, i);
  for (int i = 0; i < 8; i++)
    if (has(s1, 1, i) && (i == 0 || i == 5)) put(out + 8, 1, i);
  for (int i = 0; i < 128; i++)
    if (has(s16, 16, i) || i == x) put(out + 12, 16, i);
  for (int i = 0; i < 128; i++)
    if (has(s16, 16, i) && !has(t16, 16, i)) put(out + 28, 16, i);
  put(out + 44, 16, 1);
  put(out + 44, 16, 40);
  put(out + 44, 16, 127);
  /* Elements move up by 16 into a wider set: 5 becomes 21. The last loop likewise moves s4 up by
     32. */
  for (int i = 0; i < 8; i++)
    if (has(s1, 1, i)) put(out + 60, 4, i + 16);
  for (int i = 0; i < 128; i++)
    if (in_range(i)) put(out + 64, 16, i);
  for (int i = 0; i < 32; i++)
    if (has(s4, 4, i)) put(out + 80, 16, i + 32);
}
