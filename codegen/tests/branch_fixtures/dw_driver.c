/* Sets the inputs of dw.u, calls each procedure and prints its answers. */
#include <stdio.h>
#include <string.h>

/* Crosses fifteen 64-bit values as la and lb, deriving ka, kb and n from the same two indices, and
   prints the inputs ahead of the four result lines they produce. */
typedef long long i64;
typedef unsigned long long u64;
extern i64 la, lb, lr[64];
extern u64 ka, kb;
extern int n, r[128];
void dw_arith(void);
void dw_shift(void);
void dw_compare(void);
void dw_jumps(void);

/* nl and nr say how many slots of lr and r to print. They must match what proc stores: too few
   hides results, too many prints the fill. */
static void run(void (*proc)(void), const char *name, int nl, int nr) {
  memset(lr, 0x5a, sizeof lr);
  memset(r, 0x5a, sizeof r);
  proc();
  printf("%s", name);
  for (int i = 0; i < nl; i++) printf(" %llx", (u64)lr[i]);
  for (int i = 0; i < nr; i++) printf(" %d", r[i]);
  printf("\n");
}

int main(void) {
  static const u64 v[] = {
      0, 1, 0xffffffffull, 0x100000000ull, 0x7fffffffull, 0x80000000ull,
      0xffffffffffffffffull, 0x7fffffffffffffffull, 0x8000000000000000ull,
      0xfffffffe00000001ull, 0x123456789abcdef0ull, 0xedcba98765432110ull, 5,
      0xfffffffffffffffdull, 0x0000000080000001ull,
  };
  static const int counts[] = {0, 1, 31, 32, 33, 40, 63};
  const int nv = sizeof v / sizeof v[0];
  for (int i = 0; i < nv; i++)
    for (int j = 0; j < nv; j++) {
      la = (i64)v[i];
      lb = (i64)v[j];
      /* The offsets give the unsigned pair other values than la and lb: i=2, j=0 makes both ka and
         kb v[5], 0x80000000. */
      ka = v[(i + 3) % nv];
      kb = v[(j + 5) % nv];
      n = counts[(i + j) % 7];
      printf("la=%llx lb=%llx ka=%llx kb=%llx n=%d\n", (u64)la, (u64)lb, ka, kb, n);
      run(dw_arith, "arith", 22, 0);
      run(dw_shift, "shift", 28, 0);
      run(dw_compare, "compare", 0, 32);
      run(dw_jumps, "jumps", 0, 53);
    }
  return 0;
}
