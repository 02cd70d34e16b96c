/* f is a leaf procedure whose four single-precision register variables take
   $f12-$f18, which leaves four registers in the floating-point pool.  Each of
   its first two stores converts a double to a word that stays in one of them
   until the store, while the index is worked out: an unsigned word, then an
   unsigned 64-bit value, converted to single precision and compared.  The
   conversions round once: 0xa9f69686 is 2851510016.0f (0x4f29f697), where
   rounding the signed value to single first and adding 2^32 would give
   0x4f29f696; 0x8000008000000001 is 0x5f000001, where rounding to double
   first would give 0x5f000000.  res: ga[0..3], then the bits of gf, gg and
   of the variables' sum. */
#include <stdint.h>
#include <string.h>
typedef uint32_t U; typedef uint64_t Q;
#ifdef HOST
#include <stdio.h>
U res[64];
#else
extern U res[64];
#endif
U gu = 0xa9f69686u;
Q gk = 0x8000008000000001ull;
double gd = 75.75;
int ga[4];
float gf, gg, gs;
void f(void)
{
  register float a, b, c, d;
  a = 0.5f; b = 1.25f; c = 2.0f; d = 4.125f;
  ga[(float)gu == 2851510016.0f] = (int)gd;
  ga[((float)gk == 9223373136366403584.0f) + 2] = (int)-gd;
  gf = (float)gu;
  gg = (float)gk;
  gs = a + b + c + d;
}
static U bits(float x) { U u; memcpy(&u, &x, 4); return u; }
void umain(void)
{
  f();
  res[0] = (U)ga[0]; res[1] = (U)ga[1]; res[2] = (U)ga[2]; res[3] = (U)ga[3];
  res[4] = bits(gf); res[5] = bits(gg); res[6] = bits(gs);
}
#ifdef HOST
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
