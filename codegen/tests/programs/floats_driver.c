/* Whole program: floating-point sums.  The procedures of floats.u are
 * called through guard stubs; the host build uses floats_ref.c. */
#include <stdio.h>

#include "guard.h"

double dsum(double *, int);
float fsum(float *, int);
double poly(double, double *, int);
double mean(int *, int);
int count_above(double *, int, double);
double harmonic(int);
float fmax_abs(float *, int);
int trunc_sum(double *, int);
GUARDED(dsum)
GUARDED(fsum)
GUARDED(poly)
GUARDED(mean)
GUARDED(count_above)
GUARDED(harmonic)
GUARDED(fmax_abs)
GUARDED(trunc_sum)

#ifndef __mips__
#include "floats_ref.c"
#endif

int main(void) {
  double d[12];
  float f[12];
  int k[7] = {3, -8, 12, 7, 1, -2, 9};
  double c[4] = {1.5, -2.0, 0.25, 3.0};
  for (int i = 0; i < 12; i++) {
    /* The small second term keeps the values off exact multiples of 1.7 and makes d[5] slightly
       positive, about 0.017. */
    d[i] = (i - 5) * 1.7 + 0.1 / (i + 1);
    f[i] = (float)((5 - i) * 0.3 + 0.01 * i);
  }
  /* Seventeen significant digits identify a double exactly and nine a float, so a difference in
     the last bit shows up in the output. */
  printf("dsum %.17g %.17g\n", g_dsum(d, 12), g_dsum(d, 0));
  printf("fsum %.9g\n", (double)g_fsum(f, 12));
  printf("poly %.17g %.17g %.17g\n", g_poly(2.0, c, 4), g_poly(-0.5, c, 4), g_poly(3.0, c, 0));
  /* The second call averages 3 and -8 to -2.5, which an integer division would lose. */
  printf("mean %.17g %.17g\n", g_mean(k, 7), g_mean(k, 2));
  /* The expected counts are 7, 4 and 12: d[5] is just above 0.0, and d[8], about 5.11, is the
     first above 5.05. */
  printf("count_above %d %d %d\n", g_count_above(d, 12, 0.0), g_count_above(d, 12, 5.05),
         g_count_above(d, 12, -100.0));
  printf("harmonic %.17g %.17g\n", g_harmonic(10), g_harmonic(0));
  printf("fmax_abs %.9g\n", (double)g_fmax_abs(f, 12));
  printf("trunc_sum %d\n", g_trunc_sum(d, 12));
  guard_report();
  return 0;
}
