/* bigcopy, bigtest and bigrange of bigsets.u in C, element by element. */
#include <string.h>

#include "bigsets_common.h"

int x, lo, hi;
int r[3];
unsigned char a[BIG], b[BIG + 4], c[SMALL + 6];

void bigcopy(void) { memcpy(b, a, BIG); }

void bigtest(void) {
  r[0] = memcmp(a, b, BIG) == 0;
  r[1] = has(b, BIG, x);
  r[2] = x >= 0 && x < 8 * BIG && x >= lo && x <= hi;
}

void bigrange(void) {
  memset(c, 0, SMALL);
  for (int i = 0; i < 8 * SMALL; i++)
    if (i >= lo && i <= hi) put(c, SMALL, i);
  put(c, SMALL, x);
}
