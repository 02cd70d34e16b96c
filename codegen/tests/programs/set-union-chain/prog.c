/* What prog.u means, sets of 0..63 as two big-endian words (element 0 is
 * the top bit of the first word).  g = {0, 31, 47, 54, 55}, k = {0, 47}. */
#include <stdint.h>
typedef uint32_t U;
typedef struct { U w[2]; } set;
extern U res[64];
set g, h, k, d;
static set uni(set a, set b) { set r = {{a.w[0] | b.w[0], a.w[1] | b.w[1]}}; return r; }
static set inter(set a, set b) { set r = {{a.w[0] & b.w[0], a.w[1] & b.w[1]}}; return r; }
static set dif(set a, set b) { set r = {{a.w[0] & ~b.w[0], a.w[1] & ~b.w[1]}}; return r; }
static int in(int x, set s) { return x >= 0 && x < 64 && (s.w[x / 32] >> (31 - x % 32)) & 1; }
/* s, then s joined (or met) with itself n times, each time with the value so far */
static set self_uni(set s, int n) { while (n-- > 0) s = uni(s, s); return s; }
static set self_int(set s, int n) { while (n-- > 0) s = inter(s, s); return s; }
void umain(void)
{
  int i, count = 0, sum = 0;
  g.w[0] = 0x80000001u; g.w[1] = 0x00010300u;
  k.w[0] = 0x80000000u; k.w[1] = 0x00010000u;
  h = self_uni(g, 20);
  res[0] = h.w[0]; res[1] = h.w[1];
  for (i = 0; i <= 63; i++)
    if (in(i, self_uni(g, 20))) { count += 1; sum += i; }
  res[2] = count; res[3] = sum;
  d = dif(self_uni(g, 20), self_int(k, 20));
  res[4] = d.w[0]; res[5] = d.w[1];
}
