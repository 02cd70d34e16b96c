/* A program as gcc compiles it by default: main in .text.startup at -O2,
   merged strings and constants in .rodata.str1.4 and .rodata.cst8, a
   switch table, doubles kept in registers and passed in them. */
int printf(const char *, ...);
int puts(const char *);

extern double poly(double x, const double *c, int n);
extern const char *weekday(int d);
extern int counter;

static const double coeffs[4] = {1.5, -0.25, 0.125, 3.0};
static const char *const greetings[] = {"hello", "bonjour", "hola"};

static double area(double r) { return 3.141592653589793 * r * r; }

static int classify(int k) {
  switch (k) {
    case 0: return 17;
    case 1: return 4;
    case 2: return 91;
    case 3: return -6;
    case 4: return 250;
    case 5: return 13;
    case 6: return 77;
    default: return -1;
  }
}

int main(void) {
  double sum = 0.0;
  for (int i = 0; i < 6; ++i) {
    double x = (double)i / 3.0 + 0.5;
    sum += poly(x, coeffs, 4);
    counter += classify(i);
  }
  printf("sum %.17g area %.9g\n", sum, area(2.5));
  for (int d = 0; d < 8; ++d) printf("%s%c", weekday(d), d == 7 ? '\n' : ' ');
  for (int g = 0; g < 3; ++g) puts(greetings[g]);
  printf("counter %d classify(9) %d scaled %.9g\n", counter, classify(9), sum * 1e-3 + 2.75);
  return counter & 0x3f;
}
