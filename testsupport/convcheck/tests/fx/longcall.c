/* Calls through a register (-mlong-calls) of procedures of the same
   object, which gcc knows leave most registers alone (-fipa-ra): an
   address's high half and the callee's address kept across the calls, and
   a last call made as a jump through the register; and a callee that
   calls through a register it uses for other values too. */
struct lc_rec { int x, y; };
struct lc_rec lc_a = {3, 4}, lc_b = {10, 20};
unsigned lc_sum = 1;

static void __attribute__((noinline)) lc_mix(unsigned v) { lc_sum = lc_sum * 31 + (v & 0xff); }

void __attribute__((noinline)) lc_four(unsigned v) {
  lc_mix(v);
  lc_mix(v >> 8);
  lc_mix(v >> 16);
  lc_mix(v >> 24);
}

unsigned lc_run(int k) {
  lc_four(lc_a.y + k);
  lc_four(lc_b.x);
  lc_four(lc_b.y);
  return lc_sum;
}

static int __attribute__((noinline)) lc_pick(int v) {
  lc_b.y = lc_a.x * v;
  lc_mix(v);
  return lc_sum + lc_a.y;
}

int lc_twice(int k) {
  int r = lc_pick(k);
  r += lc_pick(lc_b.x + r);
  return r + lc_b.y;
}
