/* The set layout of the target, shared by the set programs' drivers and
   references: element i of a set lives in byte i / 8, at bit 7 - i % 8 on a
   big-endian target and at bit i % 8 on a little-endian one. */
#ifndef SET_LAYOUT_H
#define SET_LAYOUT_H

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
