/* Runs the fixtures' procedures and prints what they make. */
#include <stdio.h>

int cf_eq(int pick);
int cf_over(int v);
int cf_glob(int v);
extern int cf_sink[8];
void ua_copy(int n);
/* Must match the packed layout in unal.c, with x at byte 1, or ua_out is read at wrong offsets. */
struct __attribute__((packed)) ua_rec {
  char tag;
  int x, y;
  short z;
};
extern struct ua_rec ua_out[2];
extern int ua_sum;
int tp_last(int *out, int n);
int ur_get(int k);
int hs_pick(int k);
int ts_add(int k);
int pk_copy(int v, char c);
int fs_sign(unsigned v);
extern unsigned fs_out;
int rc_call(int k);
extern int rc_seen;
int fr_sum(int k);
int pb_copy(int v);
int ix_put(int k, int j);
extern int ix_seen;
int iw_arms(int n, int m);
int iw_get(char *b, int *p, int *q) {
  b[0] = 1;
  return *p + *q;
}
int iw_odd(int r) { return r & 1; }
/* Volatile, so the pointer is loaded at run time and the call stays indirect. */
int (*volatile ts_call)(int) = ts_add;
int gs_run(int v);
extern int gs_seen;
unsigned lc_run(int k);
int lc_twice(int k);
int cw_cmp(int v);
int hp_run(int k);
extern int cw_seen;

int main(void) {
  for (int i = 0; i < 3; ++i) printf("cf %d %d\n", cf_eq(i), cf_sink[0]);
  printf("cf %d %d %d\n", cf_over(300), cf_sink[1], cf_glob(7));
  /* i & 1 picks the record ua_copy just filled; ua_sum grows by 4 * i, to 4, 12 and 24. */
  for (int i = 1; i < 4; ++i) {
    ua_copy(i);
    printf("ua %d %d %d %d %d\n", ua_out[i & 1].tag, ua_out[i & 1].x, ua_out[i & 1].y, ua_out[i & 1].z, ua_sum);
  }
  printf("ur %x\n", ur_get(5));
  printf("hs %d %d\n", hs_pick(0), hs_pick(5));
  printf("ts %d\n", ts_call(5));
  printf("pk %d\n", pk_copy(1000, 7));
  /* Called ahead of printf because argument order is unspecified and fs_sign writes fs_out. */
  int fs = fs_sign(0x55);
  printf("fs %d %u\n", fs, fs_out);
  int rc = rc_call(2);
  printf("rc %d %d\n", rc, rc_seen);
  printf("fr %d\n", fr_sum(5));
  printf("pb %d\n", pb_copy(3));
  /* Both indexes come to 3: 5 is stored, then 7 added, giving ix 1200 and ix_seen 5 * 10 + 12 =
     62. */
  int ix = ix_put(3, 1000000);
  printf("ix %d %d\n", ix, ix_seen);
  /* Loop counts 2 and 3 both reach each arm, so n and m end as 1 and each call returns 4. */
  printf("iw %d %d\n", iw_arms(2, 0), iw_arms(0, 3));
  int gs = gs_run(3);
  printf("gs %d %d %d\n", gs, gs_run(4), gs_seen);
  printf("lc %u\n", lc_run(5));
  /* Continues from the lc_sum that lc_run left, so the order matters. */
  printf("lc %d\n", lc_twice(2));
  int cw = cw_cmp(5);
  printf("cw %d %d\n", cw, cw_seen);
  printf("hp %d %d\n", hp_run(0), hp_run(7));
  for (int n = 0; n < 3; ++n) {
    /* Set afresh each pass, so an entry left unwritten prints as -1. */
    int out[2] = {-1, -1};
    int c = tp_last(out, n);
    printf("tp %d %d %d\n", c, out[0], out[1]);
  }
  return 0;
}
