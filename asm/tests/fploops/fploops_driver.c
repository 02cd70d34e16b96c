/* Floating-point do-while loops: each procedure of fploops.u over 1, 2, 3,
 * 10 and 1000 elements, called through guard stubs; the host build uses
 * fploops_ref.c.  The scaled additions print a hash of every element's
 * bits and check that the word after the last element is left alone. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "guard.h"

/* Fills fixed input arrays, runs each loop through its g_ stub at five lengths and prints the
   results as text for comparison. Sums are printed with 17 or 9 significant digits, enough to tell
   any two doubles or floats apart. The x and y arrays keep their values throughout, while dz and
   fz are working copies refreshed before each scaled addition. guard_report comes last, after
   every stub has been called. */
double dsum(double *, double *);
float fsum(float *, float *);
double ddot(double *, double *, double *);
float fdot(float *, float *, float *);
void daxpy(double, double *, double *, double *);
void saxpy(float, float *, float *, float *);
double sqdiff(double, double *, double *);
GUARDED(dsum)
GUARDED(fsum)
GUARDED(ddot)
GUARDED(fdot)
GUARDED(daxpy)
GUARDED(saxpy)
GUARDED(sqdiff)

#ifndef __mips__
#include "fploops_ref.c"
#endif

#define N 1000
static double dx[N + 1], dy[N + 1], dz[N + 1];
/* One element beyond N, so that index n still exists as the check word when n is 1000. */
static float fx[N + 1], fy[N + 1], fz[N + 1];

/* Hashes bit patterns, not values, so 0.0 and -0.0 give different results; memcpy reads the bits
   without breaking aliasing rules. */
static uint64_t hash_d(const double *a, int n) {
  uint64_t h = 1469598103934665603u, b;
  for (int i = 0; i < n; i++) {
    memcpy(&b, &a[i], 8);
    h = (h ^ b) * 1099511628211u;
  }
  return h;
}
static uint64_t hash_f(const float *a, int n) {
  uint64_t h = 1469598103934665603u;
  uint32_t b;
  for (int i = 0; i < n; i++) {
    memcpy(&b, &a[i], 4);
    h = (h ^ b) * 1099511628211u;
  }
  return h;
}

int main(void) {
  /* Counts start at 1 because the loops test after the body: with n = 0 the pointer would already
     have stepped past end. */
  static const int counts[] = {1, 2, 3, 10, 1000};
  for (int i = 0; i <= N; i++) {
    dx[i] = (i % 37 - 18) * 0.37 + 1.0 / (i + 3);
    dy[i] = (i % 11 - 5) * 1.25 - 0.5 / (i + 7);
    fx[i] = (float)((i % 23 - 11) * 0.13 + 0.01 * (i % 7));
    fy[i] = (float)((i % 13 - 6) * 0.71 - 0.02 * (i % 5));
  }
  for (unsigned k = 0; k < sizeof counts / sizeof counts[0]; k++) {
    int n = counts[k];
    printf("n=%d\n", n);
    printf("dsum %.17g\n", g_dsum(dx, dx + n));
    printf("fsum %.9g\n", (double)g_fsum(fx, fx + n));
    printf("ddot %.17g\n", g_ddot(dx, dx + n, dy));
    printf("fdot %.9g\n", (double)g_fdot(fx, fx + n, fy));
    /* daxpy updates in place, so each length starts again from dy; the check word is set after the
       copy, which would overwrite it. */
    memcpy(dz, dy, sizeof dz);
    dz[n] = 12345.5;
    g_daxpy(-1.75, dx, dx + n, dz);
    printf("daxpy %016llx %.17g %.17g\n", (unsigned long long)hash_d(dz, n), dz[n - 1], dz[n]);
    memcpy(fz, fy, sizeof fz);
    fz[n] = 12345.5f;
    g_saxpy(0.375f, fx, fx + n, fz);
    printf("saxpy %016llx %.9g %.9g\n", (unsigned long long)hash_f(fz, n), (double)fz[n - 1],
           (double)fz[n]);
    printf("sqdiff %.17g\n", g_sqdiff(0.5, dx, dx + n));
  }
  guard_report();
  return 0;
}
