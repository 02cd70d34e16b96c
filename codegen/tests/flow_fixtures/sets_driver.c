/* Sets up the globals of sets.u case by case, calls member and build and
   prints the results, the sets as lists of their elements. */
#include <stdio.h>
#include <string.h>

#include "sets_common.h"

void member(void);
void build(void);

/* Goes through has, so the printed elements do not depend on the target's bit order. */
static void show(const char *name, const unsigned char *s, int bytes) {
  printf(" %s{", name);
  for (int i = 0; i < 8 * bytes; i++)
    if (has(s, bytes, i)) printf(" %d", i);
  printf(" }");
}

/* The same seed gives the same set in every run, so outputs can be compared; unsigned arithmetic
   wraps without trouble. About a third of the elements go in. */
static void fill(unsigned char *s, int bytes, unsigned seed) {
  memset(s, 0, (size_t)bytes);
  for (int i = 0; i < 8 * bytes; i++) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 3 == 0) put(s, bytes, i);
  }
}

int main(void) {
  static const int xs[] = {-1, 0, 1, 5, 7, 8, 31, 32, 33, 40, 63, 64, 100, 127, 128, 200};
  static const int ranges[][2] = {{2, 4}, {5, 4}, {0, 31}, {30, 70}, {-5, 3}, {100, 127}, {0, 127}};
  for (int c = 0; c < 7; c++) {
    fill(s4, 4, 11u * c + 1);
    fill(s1, 1, 7u * c + 2);
    fill(s16, 16, 5u * c + 3);
    /* Cases 0, 3 and 6 make the two sets equal, so the equality result is seen true as well. */
    if (c % 3 == 0) memcpy(t16, s16, 16);
    else fill(t16, 16, 13u * c + 4);
    if (c == 4) put(s16, 16, 40);
    for (unsigned k = 0; k < sizeof xs / sizeof xs[0]; k++) {
      x = xs[k];
      lo = ranges[(c + k) % 7][0];
      hi = ranges[(c + k) % 7][1];
      /* A result that member leaves unwritten shows up as the filler. */
      memset(r, 0x5a, sizeof r);
      member();
      printf("case %d x=%d lo=%d hi=%d:", c, x, lo, hi);
      for (int i = 0; i < 12; i++) printf(" %d", r[i]);
      printf("\n");
      /* Singletons and 4-byte ranges of elements the sets hold. */
      if (x < 0 || x > 31 || lo < 0 || hi > 31) continue;
      memset(out, 0xa5, sizeof out);
      build();
      show("a", out, 4);
      show("b", out + 4, 4);
      show("c", out + 8, 1);
      show("d", out + 12, 16);
      show("e", out + 28, 16);
      show("f", out + 44, 16);
      show("g", out + 60, 4);
      show("h", out + 64, 16);
      show("i", out + 80, 16);
      /* Byte 9 follows the one-byte set at 8, and byte 96 the last set at 80; both should still
         print a5. */
      printf(" tail %02x %02x\n", out[9], out[96]);
    }
  }
  return 0;
}
