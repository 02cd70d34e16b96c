/* Compiled without optimisation.  A 64-bit value whose halves hold two
   locals' addresses, compared with a callee's result widened to 64 bits:
   gcc xors each half (the high one with 0), ors the two and passes the
   truth value on in a3. */
int cw_seen;
unsigned short cw_small(int v) { return (unsigned short)(v + 1); }
void cw_note(int a, int b, int c, int d) { cw_seen = a + b * 2 + c * 4 + d * 8; }

int cw_cmp(int v) {
  int l = v, m = v + 1;
  union {
    unsigned long long w;
    int *p[2];
  } u;
  u.p[0] = &l;
  u.p[1] = &m;
  int r = u.w != (unsigned long long)cw_small(v);
  cw_note(l, 0, m, u.w != (unsigned long long)cw_small(v));
  return r + l;
}
