/* Globals of mem.u and the bit layout of its sets, shared by the driver and
   the reference.  Element i of a set is in byte i / 8: the lowest bit first
   on a little-endian target, the highest first on a big-endian one. */
#include <string.h>

static int little_endian(void) {
  unsigned one = 1;
  unsigned char c;
  memcpy(&c, &one, 1);
  return c == 1;
}

static int in_set(const unsigned char *s, int nbits, int i) {
  if (i < 0 || i >= nbits) return 0;
  return little_endian() ? (s[i / 8] >> (i % 8)) & 1 : (s[i / 8] >> (7 - i % 8)) & 1;
}

static void add_to_set(unsigned char *s, int i) {
  s[i / 8] |= little_endian() ? 1u << (i % 8) : 0x80u >> (i % 8);
}
