/* Sets the inputs of arith.u, calls each procedure and prints the results. */
#include <stdio.h>
#include <string.h>

extern int a, b, sh, m;
extern unsigned ua, ub;
extern int r[64];
void arith_s(void);
void arith_u(void);
void compare(void);
void bits(void);
void maxmin(void);
void deep(void);

static void show(const char *name, int n) {
  printf("%s", name);
  for (int i = 0; i < n; i++) printf(" %d", r[i]);
  printf("\n");
}

static void run(void (*proc)(void), const char *name, int n) {
  memset(r, 0x5a, sizeof r);
  proc();
  show(name, n);
}

int main(void) {
  /* No zero divisor and no -2^31 / -1, which trap. */
  static const int sv[][2] = {
      {7, 3},        {-7, 3},      {7, -3},  {-7, -3},     {6, -3},       {-6, 3},
      {0, 5},        {5, 5},       {2147483647, 2},        {-2147483647 - 1, 3},
      {123456, -789}, {5, 2147483647}, {-2147483647 - 1, -2147483647 - 1},
      {-1, 1},       {100, -100},  {65535, 65537},
  };
  static const unsigned uv[][2] = {
      {5u, 0x80000000u},          {0xa0000000u, 0x90000000u}, {0xffffffffu, 0x80000000u},
      {100u, 7u},                 {7u, 100u},                 {0x80000001u, 0xffffffffu},
      {0u, 3u},                   {123456789u, 1000u},        {0x90000000u, 0x90000000u},
      {0x7fffffffu, 0x80000001u},
  };
  for (unsigned i = 0; i < sizeof sv / sizeof sv[0]; i++) {
    a = sv[i][0];
    b = sv[i][1];
    sh = (int)(i * 5 % 32);
    /* Tree building folds mod(a, -3) into mod(a - 3, -3), which wraps
       for the two values above -2^31. */
    m = a < -2147483647 + 2 ? -2147483647 + 2 : a;
    ua = uv[i % 10][0];
    ub = uv[i % 10][1];
    printf("a=%d b=%d ua=%u ub=%u sh=%d\n", a, b, ua, ub, sh);
    run(arith_s, "s", 17);
    run(arith_u, "u", 12);
    run(compare, "c", 17);
    /* abs and neg with the overflow check of their macros leave -2^31 out */
    if (a != -2147483647 - 1) run(bits, "b", 18);
    run(maxmin, "m", 8);
    run(deep, "d", 1);
  }
  return 0;
}
