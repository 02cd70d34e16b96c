/* Source of the objects and programs whose text kestin must list as GNU
   objdump does: integer, memory, branch, jump-table, call, floating-point
   and conversion code, so that every ISA level's compiler output shows a
   broad spread of instruction forms. */

typedef unsigned int u32;
typedef unsigned long long u64;

/* Packing puts i at offset 1 and s at 5, size 7, so their accesses need unaligned load and store
   forms. */
struct packed { char c; int i; short s; } __attribute__((packed));

/* Being volatile, its reads and writes must stay, which keeps main's calls from being folded to
   constants. */
volatile int sink;
int table[16];
short halves[8];
signed char bytes[8];
double dvec[8];
float fvec[8];

/* Nothing here sets it, so it starts null and calls skips the indirect call, though its code is
   still emitted. */
int (*callback)(int);

int arith(int a, int b, u32 c, u32 d) {
  int r = a + b - (a << 3) + (b >> 2);
  r ^= (int)(c >> 5) | (int)(d << 7);
  r += a * b;
  /* The | 1 makes the divisor odd, so it can't be zero. */
  r += a / (b | 1);
  r += a % (b | 1);
  r += (int)(c / (d | 1)) + (int)(c % (d | 1));
  r += (a < b) + (c < d) + (a < 100) + (c < 100u);
  r &= ~(a | b);
  /* Keeps the high half of the 64-bit product: 0x80000000 * 2 gives 1. */
  r += (int)((u64)c * d >> 32);
  return r;
}

long long wide(long long x, long long y, u64 u) {
  long long r = x + y;
  r -= x * y;
  r ^= (long long)(u >> 13) | (long long)(u << 11);
  r += x >> 40;
  return r + (x < y);
}

int memory(struct packed *p, int i) {
  /* The mask keeps the index in 0 to 7, for negative i as well (-1 gives 7); the cast asks for an
     unsigned byte load beside the signed one. */
  int s = bytes[i & 7] + (unsigned char)bytes[(i + 1) & 7];
  s += halves[i & 7] + (unsigned short)halves[(i + 3) & 7];
  s += p->i + p->s;
  table[i & 15] = s;
  halves[i & 7] = (short)s;
  bytes[i & 7] = (signed char)s;
  p->i = s;
  p->s = (short)(s >> 1);
  return s;
}

int choose(int k) {
  /* Six dense cases suit a jump table, and the irregular results keep them from reducing to simple
     arithmetic. */
  switch (k) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 37;
    case 3: return 41;
    case 4: return 59;
    case 5: return 67;
    default: return -1;
  }
}

int select_min(int a, int b, int c) {
  int m = a < b ? a : b;
  return c != 0 ? m : c;
}

int loop_sum(const int *v, int n) {
  int s = 0;
  for (int i = 0; i < n; i++)
    if (v[i] > 0) s += v[i];
    else s -= v[i] >> 1;
  return s;
}

double fpmath(double x, double y, float f, float g) {
  double r = x * y + x / (y + 1.0);
  r -= (double)(f * g - f / (g + 2.0f));
  r += x < y ? x : y;
  if (f > g) r += 1.5;
  if (x == y) r -= 2.5;
  r += __builtin_sqrt(x * x + y * y);
  r += (double)(-f) + (x > 0 ? x : -x);
  return r * 3.0 + y;
}

float fpconv(int i, u32 u, double d, float f) {
  float r = (float)i + (float)d;
  r += (float)u;
  int t = (int)f + (int)d;
  double dd = (double)f * (double)t;
  r += (float)(dd - (double)(long long)i);
  return r;
}

double fmadd(double a, double b, double c, const double *v) {
  double s = a * b + c;
  for (int i = 0; i < 8; i++) s = s * v[i] + dvec[i];
  return s - a * c;
}

float fsel(float a, float b, int k) {
  float r = k ? a : b;
  return r > a ? r : a;
}

int calls(int x) {
  int r = arith(x, x + 1, (u32)x, 7u);
  /* Values 6 and 7 take choose's default and give -1. */
  r += choose(x & 7);
  if (callback) r += callback(r);
  r += memory((struct packed *)&table[2], x);
  return r + select_min(x, r, 3);
}

int main(void) {
  sink = calls(sink) + loop_sum(table, 16);
  dvec[1] = fpmath(dvec[2], dvec[3], fvec[0], fvec[1]);
  fvec[2] = fpconv(sink, (u32)sink, dvec[1], fvec[3]);
  dvec[4] = fmadd(dvec[5], dvec[6], dvec[7], dvec);
  fvec[5] = fsel(fvec[6], fvec[7], sink);
  sink += (int)wide(sink, table[3], (u64)sink << 3);
  return sink;
}
