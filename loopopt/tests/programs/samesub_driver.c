/* Whole program: references of one shape and one subscript that name
 * different elements.  The procedures of samesub.u are called through guard
 * stubs; the host build uses samesub_ref.c. */
#include <stdio.h>

#include "guard.h"

/* Two members indexed alike: a[i] and b[i] share a base and a subscript, and differ only by the
   offset of the member. */
struct pair {
  int a[16];
  int b[16];
};
/* Sizes must agree with the definitions. The 32-element arrays hold a source half and a target
   half; the 17-element ones have one extra element at the end. */
extern int sa[16], sq[16], v[32], w[32], x[32], y[17], blk[17], ta[16], tb[16], tc[16];
extern struct pair pr;
void square(void);
void pairsq(void);
void dispsq(void);
void addsq(void);
void ldasq(void);
void nextsq(void);
void scalsq(void);
void ptrsq(int *);
void incsq(int *);
void carry(void);
void dist(void);
extern int z[17];
void alias(int *);
extern int ts[16];
GUARDED(square)
GUARDED(pairsq)
GUARDED(dispsq)
GUARDED(addsq)
GUARDED(ldasq)
GUARDED(nextsq)
GUARDED(scalsq)
GUARDED(ptrsq)
GUARDED(incsq)
GUARDED(carry)
GUARDED(dist)
GUARDED(alias)

#ifndef __mips__
#include "samesub_ref.c"
#endif

static void fill(int *a, int n, int k) {
  /* The values stay between -9 and 13, as the remainder lies in 0 to 22. With k = 1 the first is 5
     - 9 = -4. */
  for (int j = 0; j < n; j++) a[j] = (j * 7 + k * 5) % 23 - 9;
}

static void show(const char *name, const int *a, int n) {
  printf("%s", name);
  for (int j = 0; j < n; j++) printf(" %d", a[j]);
  printf("\n");
}

/* A procedure that works on one array: fill it, run, print it. */
struct one {
  const char *name;
  int *a;
  int n, seed;
  void (*run)(void);
};

/* The fill must come first, since the procedures read their array's old contents. */
static void run_one(const struct one *t) {
  fill(t->a, t->n, t->seed);
  t->run();
  show(t->name, t->a, t->n);
}

int main(void) {
  static const struct one before[] = {
      {"dispsq", v, 32, 5, g_dispsq},   {"addsq", w, 32, 6, g_addsq},
      {"ldasq", x, 32, 7, g_ldasq},     {"nextsq", y, 17, 8, g_nextsq},
      {"scalsq", blk, 17, 9, g_scalsq},
  };
  static const struct one dist_case = {"dist", z, 17, 15, g_dist};
  int buf[48];
  fill(sa, 16, 1);
  fill(sq, 16, 2);
  g_square();
  show("square sa", sa, 16);
  show("square sq", sq, 16);
  fill(pr.a, 16, 3);
  fill(pr.b, 16, 4);
  g_pairsq();
  show("pairsq a", pr.a, 16);
  show("pairsq b", pr.b, 16);
  for (unsigned i = 0; i < sizeof before / sizeof before[0]; i++) run_one(&before[i]);
  /* ptrsq touches the first 32 elements and incsq the last 32, so all 48 are filled for each. */
  fill(buf, 48, 10);
  g_ptrsq(buf);
  show("ptrsq", buf, 48);
  fill(buf, 48, 11);
  g_incsq(buf);
  show("incsq", buf, 48);
  fill(ta, 16, 12);
  fill(tb, 16, 13);
  fill(tc, 16, 14);
  g_carry();
  show("carry", tc, 16);
  run_one(&dist_case);
  /* alias reads and writes its argument and also stores into ts, so both are filled and shown. */
  fill(buf, 16, 16);
  fill(ts, 16, 17);
  g_alias(buf);
  show("alias p", buf, 16);
  show("alias ts", ts, 16);
  guard_report();
  return 0;
}
