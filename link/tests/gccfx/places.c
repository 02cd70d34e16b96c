/* Where gcc puts things at -O2: main in .text.startup, a cold static
   function in .text.unlikely, statics and globals in .data, .bss and
   .rodata (a section each under -fdata-sections).  The program prints
   the address of each as its code sees it; the link's symbol tables must
   hold the same addresses. */
int printf(const char *, ...);

static int counts[4] = {3, 1, 4, 1};
static int scratch[6];
static const int primes[5] = {2, 3, 5, 7, 11};
static short lone = 5;
int total = 7;
int zeros[3];

static __attribute__((noinline)) int mix(int x) {
  static int calls;
  calls++;
  scratch[x % 6] += x;
  return counts[x & 3] * primes[x % 5] + calls + lone;
}

static __attribute__((noinline, cold)) int rare(int x) { return x * 3 - 1; }

__attribute__((noinline)) int spread(int x) { return mix(x) + total + (x > 5 ? rare(x) : 0); }

#define SHOW(p) printf("%s %x\n", #p, (unsigned)(p))

int main(void) {
  int s = 0;
  for (int i = 0; i < 8; i++) s += spread(i) + zeros[i % 3];
  printf("sum %d scratch %d %d\n", s, scratch[1], scratch[5]);
  SHOW(main);
  SHOW(mix);
  SHOW(rare);
  SHOW(spread);
  SHOW(counts);
  SHOW(scratch);
  SHOW(primes);
  SHOW(&lone);
  SHOW(&total);
  SHOW(zeros);
  return s & 0x3f;
}
