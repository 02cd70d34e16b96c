/* The procedures of calls.u in C, for the host build of calls_driver.c
 * (which includes this file): they give the expected output.  Parameters
 * and results that the MIPS procedures narrow are narrowed here by hand,
 * since the driver declares them as int. */

int add3(int a, int b, int c) { return a + b + c; }
int sum6(int a, int b, int c, int d, int e, int f) { return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f; }
float fadd(float a, float b) { return a + b; }
double dmix(int a, double b) { return b * a; }
double fmix(double a, float b, int c) { return a - b + c; }
long long ladd(long long a, long long b) { return a + b; }
/* The unused a still matters: it occupies the first argument word and so shifts where b, c and d
   are passed. */
long long lpick(int a, long long b, long long c, int d) {
  (void)a;
  return d ? b : c;
}
int rchar(int x) { return (signed char)x; }
int ruchar(int x) { return (unsigned char)x; }
int rshort(int x) { return (short)x; }
int rushort(int x) { return (unsigned short)x; }
int narrow(int c, int s, int uc, int us) {
  return (signed char)c + (short)s * 3 + (unsigned char)uc * 5 + (unsigned short)us * 7;
}
unsigned rudiv(unsigned a, unsigned b) { return a / b; }
int *rptr(int *p, int i) { return p + i; }
unsigned long long kadd(unsigned long long a, unsigned long long b) { return a + b; }
/* Decimal places keep the members apart: {4, 5, 6} gives 456, so a swapped or misplaced word shows
   up in the digits. */
int sarg(struct S3 s) { return s.a * 100 + s.b * 10 + s.c; }
int scall(int x) {
  struct S3 s = {x, x + 1, x + 2};
  return sarg(s);
}
int sarg5(int k, struct S5 s) { return k + s.v[0] + 2 * s.v[1] + 3 * s.v[2] + 4 * s.v[3] + 5 * s.v[4]; }
int scall5(int k) {
  struct S5 s = {{k, k + 1, k + 2, k + 3, k + 4}};
  return sarg5(k, s);
}
int c3arg(struct C3 s) { return s.a * 10000 + s.b * 100 + s.c; }
int c3call(int x) {
  /* The casts wrap as a stored signed char does: x = 127 gives {127, -128, 126}, and c3arg returns
     1270000 - 12800 + 126 = 1257326. */
  struct C3 s = {(signed char)x, (signed char)(x + 1), (signed char)(x - 1)};
  return c3arg(s);
}
int apply(int (*f)(int, int), int a, int b) { return f(a, b) + 1; }
int sub2(int a, int b) { return a - b; }
int call_ptr(int x) {
  int (*f)(int, int, int) = add3;
  return f(x, 100, 1000);
}
/* Recursion goes through g_fact, which on the host is a pointer to this same function. */
int fact(int n) { return n <= 1 ? 1 : n * g_fact(n - 1); }
int fib(int n) {
  if (n < 2) return n;
  int t = g_fib(n - 1);
  return t + g_fib(n - 2);
}
int keep(int a, int b) {
  /* x and y are computed before the call and needed after it, so they must survive c_twice.
     keep(5, 6) is 15 + 13 + 30 = 58. */
  int x = a * 3, y = b + 7, z = c_twice(x);
  return x + y + z;
}
double keepf(double a, double b) {
  /* Here x is a double that has to live across the call: keepf(1.5, 2.0) is 3 + 6.25 = 9.25. */
  double x = a * 2.0, y = c_dbl(b);
  return x + y;
}
double mixed(int a, double b, float c, long long d, int e) {
  double t = a;
  t += b;
  t += c;
  /* Keeps the low word alone, so 0x100000007 adds 7 and the driver's call returns 1 + 2.5 + 0.25 +
     7 + 5 = 15.75. */
  t += (int)d;
  t += e;
  return t;
}
double callmixed(int k, long long d) { return c_mixed(k, 2.5, 1.5f, d, k + 1); }
int callc(int k) {
  int t = c_sub(k, 3);
  return t + c_twice(k);
}
double callf(double d) {
  double t = c_dbl(d);
  return t + c_flt(1.5f, 2.0f);
}
/* The argument a is needed again after the call. With 0x100000001 and 3 the result is 0x300000003
   + 0x100000001 = 17179869188. */
long long call_ll(long long a, int b) { return c_ll(a, b) + a; }
int call_sum6(int k) { return sum6(k, k + 1, k + 2, k + 3, k + 4, k + 5); }
double call_fmix(int k) { return fmix(1.25, 0.5f, k); }
