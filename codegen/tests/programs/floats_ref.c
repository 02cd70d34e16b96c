/* The procedures of floats.u in C: the expected output on the host. */
double dsum(double *a, int n) {
  double s = 0.0;
  int i;
  for (i = 0; i < n; i++) s += a[i];
  return s;
}
float fsum(float *a, int n) {
  /* The running sum is single precision; a double here could round differently and change the
     expected output. */
  float s = 0.0f;
  int i;
  for (i = 0; i < n; i++) s += a[i];
  return s;
}
double poly(double x, double *c, int n) {
  double r = 0.0;
  int i = n - 1;
  /* Horner's scheme from the highest coefficient down: 3, 6.25, 10.5, then 22.5 for x = 2 and the
     driver's c. With n = 0 the result is 0. */
  while (i >= 0) {
    r = r * x + c[i];
    i--;
  }
  return r;
}
double mean(int *a, int n) {
  int s = 0, i;
  for (i = 0; i < n; i++) s += a[i];
  /* The sum is exact in int and converted before dividing; n must not be 0 for a meaningful mean. */
  return (double)s / n;
}
int count_above(double *a, int n, double t) {
  int c = 0, i;
  for (i = 0; i < n; i++)
    if (a[i] > t) c++;
  return c;
}
double harmonic(int n) {
  double s = 0.0;
  int k;
  for (k = 1; k <= n; k++) s += 1.0 / k;
  return s;
}
float fmax_abs(float *a, int n) {
  float m = 0.0f, v;
  int i;
  for (i = 0; i < n; i++) {
    v = a[i];
    if (v < 0.0f) v = -v;
    if (v > m) m = v;
  }
  return m;
}
int trunc_sum(double *a, int n) {
  int s = 0, i;
  /* Each element is truncated toward zero before adding, so -8.4 contributes -8. */
  for (i = 0; i < n; i++) s += (int)a[i];
  return s;
}
