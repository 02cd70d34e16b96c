/* The procedures of sets.u in C, sets as bit masks: the expected output
 * on the host.  Only membership is observable, so the masks may number
 * their bits in any order. */
#include <string.h>

/* Implements small procedures on sets of 0 to 127. range builds a zeroed set, which put, take and
   word-wise AND and OR then change; in and same turn sets into numbers. in checks its bounds, but
   put and take do not, so their callers must keep elements in 0 to 127. */
typedef struct { unsigned w[4]; } set128;

static int in(const set128 *s, int i) { return i >= 0 && i < 128 && (s->w[i / 32] >> (i % 32)) & 1; }
static void put(set128 *s, int i) { s->w[i / 32] |= 1u << (i % 32); }
static void take(set128 *s, int i) { s->w[i / 32] &= ~(1u << (i % 32)); }
static set128 range(int lo, int hi) {
  set128 s;
  memset(&s, 0, sizeof s);
  for (int i = lo; i <= hi; i++) put(&s, i);
  return s;
}
static int same(const set128 *a, const set128 *b) { return memcmp(a, b, sizeof *a) == 0; }

int wset(int lo, int hi, int x, int y) {
  set128 s = range(lo, hi);
  put(&s, x);
  /* Taken last, so x = y leaves the element out. */
  take(&s, y);
  int sum = 0;
  for (int i = -3; i <= 40; i++)
    if (i < 32 && in(&s, i)) sum += i;
  return sum;
}
int primes(int n, int *sum) {
  set128 s = range(2, n);
  /* Smaller multiples of i have a smaller prime factor and are already gone, so j can start at i *
     i. */
  for (int i = 2; i * i <= n; i++)
    if (in(&s, i))
      for (int j = i * i; j <= n; j += i) take(&s, j);
  int count = 0, total = 0;
  for (int i = 0; i < 128; i++)
    if (in(&s, i)) {
      count++;
      total += i;
    }
  *sum = total;
  return count;
}
int mix(int a, int b) {
  set128 A = range(a, a + 40), B = range(b, b + 10), C, D;
  put(&B, 5);
  for (int k = 0; k < 4; k++) {
    C.w[k] = A.w[k] & B.w[k];
    D.w[k] = A.w[k] | B.w[k];
  }
  int r = 0;
  /* For mix(0, 35), 5 and 35 to 40 are common and the union has 46 elements, so r is 7046. */
  for (int i = 0; i < 128; i++) r += 1000 * in(&C, i) + in(&D, i);
  return r;
}
int subset(int a, int b) {
  set128 X = range(a, a + 5), Y = range(b, b + 20), I, X2 = range(a, a + 5);
  for (int k = 0; k < 4; k++) I.w[k] = X.w[k] & Y.w[k];
  return same(&I, &X) + 2 * same(&X, &Y) + 4 * !same(&X, &X2);
}
int wsubset(int a, int b) { return subset(a, b); }
