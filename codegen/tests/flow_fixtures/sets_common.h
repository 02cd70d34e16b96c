/* The set layout of the target, for the driver and the reference: element
   i of a set lives in byte i / 8, at bit 7 - i % 8 on a big-endian target
   and at bit i % 8 on a little-endian one. */
#ifndef SETS_COMMON_H
#define SETS_COMMON_H

extern int x, lo, hi;
extern int r[16];
extern unsigned char s4[4], s1[4], s16[16], t16[16], out[128];

#if defined(__MIPSEB__)
#define SET_BIT(i) (0x80u >> ((i) % 8))
#else
#define SET_BIT(i) (1u << ((i) % 8))
#endif

static int has(const unsigned char *s, int bytes, int i) {
  return i >= 0 && i < 8 * bytes && (s[i / 8] & SET_BIT(i)) != 0;
}
static void put(unsigned char *s, int bytes, int i) {
  if (i >= 0 && i < 8 * bytes) s[i / 8] |= SET_BIT(i);
}

#endif
