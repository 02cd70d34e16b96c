/* A static test program for whole links: arithmetic, arrays, floating
   point, a switch table, strings, static, global and common data, and
   calls into a second object. */
int printf(const char *, ...);
int puts(const char *);

int shared_count[4];       /* a common (beyond -G 8), also in helper.c */
int table[8] = {3, 1, 4, 1, 5, 9, 2, 6};
static int hits;
static const char *names[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};
double scale = 1.25;
short small_one = 7;

extern int helper_sum(const int *v, int n);
extern double helper_mean(const int *v, int n);
extern const char *helper_name(int k);
extern char helper_buf[32];

static const char *kind(int k) {
  switch (k) {
    case 0: return "nil";
    case 1: return "unit";
    case 2: return "pair";
    case 3: return "triple";
    case 4: return "quad";
    case 5: return "five";
    case 6: return "six";
    default: return "many";
  }
}

static unsigned mix(unsigned a, unsigned b) { return (a * 2654435761u) ^ (b >> 3) ^ (b << 7); }

int main(void) {
  unsigned h = 1;
  for (int i = 0; i < 8; ++i) {
    h = mix(h, (unsigned)table[i]);
    hits += table[i] & 1;
    ++shared_count[i & 3];
  }
  printf("sum %d hits %d h %u %06x\n", helper_sum(table, 8), hits, h, h & 0xffffff);
  for (int i = 0; i < 9; ++i) printf("%s:%s ", i < 8 ? names[i] : "-", kind(i));
  puts("");
  double x = scale;
  for (int i = 0; i < 5; ++i) x = x * 1.5 + (double)table[i] / 7.0;
  printf("x %.17g mean %.9g q %.17g\n", x, helper_mean(table, 8), (double)small_one / 3.0);
  printf("%s %s %d %d\n", helper_name(2), helper_buf, shared_count[0] + shared_count[3], -17 / 5);
  return (int)(h & 0x3f);
}
