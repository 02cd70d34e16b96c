/* The loops of fploops.u in C: the expected output on the host.  Each runs
 * its body at least once (do-while), p stepping to end. */
double dsum(double *p, double *end) {
  double s = 0.0;
  do {
    s += *p;
    p++;
  } while (p != end);
  return s;
}
float fsum(float *p, float *end) {
  float s = 0.0f;
  do {
    s += *p;
    p++;
  } while (p != end);
  return s;
}
double ddot(double *x, double *end, double *y) {
  double s = 0.0;
  do {
    s += *x * *y;
    x++;
    y++;
  } while (x != end);
  return s;
}
float fdot(float *x, float *end, float *y) {
  float s = 0.0f;
  do {
    s += *x * *y;
    x++;
    y++;
  } while (x != end);
  return s;
}
void daxpy(double a, double *x, double *end, double *y) {
  do {
    *y += a * *x;
    x++;
    y++;
  } while (x != end);
}
void saxpy(float a, float *x, float *end, float *y) {
  do {
    *y += a * *x;
    x++;
    y++;
  } while (x != end);
}
double sqdiff(double prev, double *p, double *end) {
  double s = 0.0, d;
  do {
    d = *p - prev;
    s += d * d;
    prev = *p;
    p++;
  } while (p != end);
  return s;
}
