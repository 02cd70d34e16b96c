/* The globals of bigsets.u and the target's set layout (as in
   sets_common.h: element i in byte i / 8, at bit 7 - i % 8 on a big-endian
   target and at bit i % 8 on a little-endian one). */
#ifndef BIGSETS_COMMON_H
#define BIGSETS_COMMON_H

#define BIG 16384   /* bytes of a and b */
#define SMALL 4102  /* bytes of c */

extern int x, lo, hi;
extern int r[3];
extern unsigned char a[BIG], b[BIG + 4], c[SMALL + 6];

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
