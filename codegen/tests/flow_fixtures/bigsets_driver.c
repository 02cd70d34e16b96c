/* Fills a, calls bigcopy, bigtest and bigrange of bigsets.u case by case
   and prints what they left: whether b is a copy of a, the results in r,
   and the elements of c in summary; the bytes after b and c must keep the
   driver's filler. */
#include <stdio.h>
#include <string.h>

#include "bigsets_common.h"

void bigcopy(void);
void bigtest(void);
void bigrange(void);

static void fill(unsigned char *s, int bytes, unsigned seed) {
  memset(s, 0, (size_t)bytes);
  for (int i = 0; i < 8 * bytes; i++) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 3 == 0) put(s, bytes, i);
  }
}

int main(void) {
  static const int xs[] = {-1, 0, 31, 32, 4095, 32815, 32816, 65536, 131071, 131072};
  static const int ranges[][2] = {{0, 131071}, {5, 4}, {100, 40000}, {-7, 33}, {32800, 32815},
                                  {32815, 140000}, {1, 1}};
  /* Elements of b changed after the copy (-1: none). */
  static const int flips[] = {-1, 0, 131071, 70001, 31, 32};
  for (int k = 0; k < 10; k++) {
    fill(a, BIG, 17u * k + 3);
    memset(b, 0xa5, sizeof b);
    bigcopy();
    int copied = memcmp(a, b, BIG) == 0;
    int flip = flips[k % 6];
    if (flip >= 0) b[flip / 8] ^= SET_BIT(flip);
    x = xs[k];
    lo = ranges[k % 7][0];
    hi = ranges[k % 7][1];
    memset(r, 0x5a, sizeof r);
    bigtest();
    memset(c, 0xa5, sizeof c);
    bigrange();
    long count = 0, sum = 0;
    int first = -1, last = -1;
    for (int i = 0; i < 8 * SMALL; i++) {
      if (!has(c, SMALL, i)) continue;
      if (first < 0) first = i;
      last = i;
      count++;
      sum += i;
    }
    printf("case %d x=%d lo=%d hi=%d flip=%d: copy %d tail %02x%02x%02x%02x r %d %d %d", k, x, lo, hi, flip,
           copied, b[BIG], b[BIG + 1], b[BIG + 2], b[BIG + 3], r[0], r[1], r[2]);
    printf(" c %ld %ld %d %d tail %02x%02x\n", count, sum, first, last, c[SMALL], c[SMALL + 1]);
  }
  return 0;
}
