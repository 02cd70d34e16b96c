/*
 * Prints what pick, spin, pair and mix return for fixed inputs, with the globals busy and want set
 * ahead of some calls.
 */
#include <stdio.h>
int pick(int), spin(int), pair(int, int);
unsigned mix(const char *, int);
int busy, chosen, k0 = 1, k1 = 2, k2 = 3, k3 = 4, k4 = 5, k5 = 6, k6 = 7, k7 = 8, k8 = 9, want;
static int counted;
void count(void) { counted++; }
int note(int x) { return x * 31 + counted; }
int main(void)
{
  static const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
  printf("pick %d %d", pick(3), counted);
  busy = 1;
  printf(" %d %d\n", pick(4), counted);
  printf("spin %d %d\n", spin(0), spin(5));
  printf("pair %d %d\n", pair(0, 7), pair(2, 7));
  for (int k = 0; k < 4; ++k) {
    /* Only the pass that hands mix a 3 has a nonzero want. */
    want = k == 2 ? -0x02030405 : 0;
    printf("mix %u\n", mix(bytes + 1, k + 1));
  }
  return 0;
}
