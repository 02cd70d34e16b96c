/* The procedures of cvt.u in C, compiled for the host: the expected
   results.  Rounding is to the nearest, ties to even (rint). */
#include <math.h>
#include <signal.h>

/* Each conversion is a plain C cast on the shared globals, stored in a fixed slot of the result
   arrays. The chk_ procedures test the range first and raise SIGTRAP on failure, counting on the
   caller's handler not to return. */
typedef long long i64;
typedef unsigned long long u64;
int a;
unsigned ua;
double dx;
float fx;
i64 la;
u64 ka;
int r[32];
double dr[16];
float fr[16];
i64 lr[16];

/* If the handler returned, the store after the check would still run. */
#define CHECK(ok) \
  if (!(ok)) raise(SIGTRAP)

void cvt_int_flt(void) {
  dr[0] = (double)a;
  dr[1] = (double)ua;
  fr[0] = (float)a;
  fr[1] = (float)ua;
  dr[2] = (double)la;
  dr[3] = (double)ka;
  fr[2] = (float)la;
  fr[3] = (float)ka;
  dr[4] = (double)fx;
  fr[4] = (float)dx;
}

void cvt_flt_j(void) {
  r[0] = (int)dx;
  r[1] = (int)fx;
  r[2] = (int)rint(dx);
  r[3] = (int)rintf(fx);
  r[4] = (int)dx + 1;
}

void cvt_flt_l(void) {
  /* Going through unsigned admits values from 2^31 up: 3000000000.25 is stored as the bits of
     3000000000. */
  r[0] = (int)(unsigned)dx;
  r[1] = (int)(unsigned)fx;
  r[2] = (int)(unsigned)rint(dx);
  r[3] = (int)(unsigned)dx;
}

void cvt_int_int(void) {
  lr[0] = (i64)a;
  lr[1] = (i64)(u64)ua;
  lr[2] = (i64)ua;
  /* The source type decides the widening: ua fills with zeros, while a = -1 becomes all ones even
     through u64. */
  lr[3] = (i64)(u64)a;
  r[0] = (int)la;
  r[1] = (int)(unsigned)ka;
}

void chk_lq(void) {
  /* A NaN fails both comparisons and so traps; -0.0 passes. */
  CHECK(dx >= 0 && dx <= 4294967295.0);
  r[0] = (int)(unsigned)dx;
}
void chk_lr(void) {
  CHECK(fx >= 0 && fx <= 4294967295.0);
  r[0] = (int)(unsigned)fx;
}
void chk_jl(void) {
  CHECK(ua <= 0x7fffffffu);
  r[0] = (int)ua;
}
void chk_lj(void) {
  CHECK(a >= 0);
  r[0] = a;
}
void chk_kj(void) {
  CHECK(a >= 0);
  lr[0] = a;
}
void chk_ji(void) {
  CHECK(la >= -2147483647 - 1 && la <= 2147483647);
  r[0] = (int)la;
}
void chk_li(void) {
  CHECK(la >= 0 && la <= 0xffffffffLL);
  r[0] = (int)(unsigned)la;
}
void chk_jk(void) {
  CHECK(ka <= 0x7fffffffu);
  r[0] = (int)ka;
}
void chk_ik(void) {
  CHECK(ka <= 0x7fffffffffffffffull);
  lr[0] = (i64)ka;
}
