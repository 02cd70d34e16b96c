/* gcc -O1 reads an unaligned word through a pointer it keeps in its home
   slot (every saved register holds a value that lives across the calls of
   the loop): the pointer is loaded into the register lwl fills, and loaded
   again for lwr.  The reorganizer must keep lwl a slot away from that load
   of its own base. */
typedef unsigned uword __attribute__((aligned(1)));
int note(int);
extern int k0, k1, k2, k3, k4, k5, k6, k7, k8, want;
unsigned mix(const char *p, int n)
{
  int a = k0, b = k1, c = k2, d = k3, e = k4, f = k5, g = k6, h = k7, i = k8;
  unsigned r = 0;
  while (n-- > 0) {
    r ^= note(a + b + c + d + e + f + g + h + i);
    a += b; b ^= c; c -= d; d += e; e ^= f; f += g; g -= h; h ^= i; i += a;
  }
  if (r)
    while ((*(const uword *)p == -want) < (a & 3))
      a--;
  return r + a + b + c + d + e + f + g + h + i;
}
