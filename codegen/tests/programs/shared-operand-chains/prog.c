/* What prog.u means.  chain(x) applies x = x + x + 0x9E3779B9 36 times:
 * x * 2^36 + 0x9E3779B9 * (2^36 - 1) modulo 2^32, which is
 * -0x9E3779B9 = 0x61C88647 whatever x is. */
#include <stdint.h>
typedef uint32_t U;
extern U res[64];
U g;
static U chain(U x) { int k; for (k = 0; k < 36; k++) x = x + x + 0x9E3779B9u; return x; }
U inc(U p) { return p + 1; }
U sum(U a, U b) { return a + b; }
U tail(U p0, U p1, U p2) { p1 = chain(p2); return sum(p0, p1); }
U both(U x)
{
  U h, r;
  if (x) { h = 1; r = chain(x); } else { h = 2; r = chain(x); }
  return r + h;
}
void umain(void)
{
  g = 3;
  res[0] = inc(chain(g));
  res[1] = tail(5, 0, g);
  res[2] = both(g);
  res[3] = both(0);
}
