/* Doubles kept in memory and combined, as the corpus's fpmath does: built
   for MIPS II its loads and stores of doubles are ldc1/sdc1, and its ELF
   says FP ABI "any FPU".  Prints one number per line through write. */
static double v[6] = {1.5, 2.25, -3.125, 10.0, 0.5, 7.75};
double acc[6];

static void out(const char *p, int n) {
  register long a0 __asm__("$4") = 1;
  register long a1 __asm__("$5") = (long)p;
  register long a2 __asm__("$6") = n;
  register long v0 __asm__("$2") = 4004;
  __asm__ volatile("syscall"
                   : "+r"(v0), "+r"(a0), "+r"(a1), "+r"(a2)
                   :
                   : "memory", "$3", "$7", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25");
}

static void put_int(int x) {
  char b[16];
  int k = 15;
  unsigned u = x < 0 ? -(unsigned)x : (unsigned)x;
  b[k] = '\n';
  do b[--k] = (char)('0' + u % 10); while ((u /= 10) != 0);
  if (x < 0) b[--k] = '-';
  out(b + k, 16 - k);
}

int main(void) {
  double s = 0;
  for (int i = 0; i < 6; i++) {
    s = s * 0.5 + v[i] * v[(i + 1) % 6];
    acc[i] = s;
  }
  for (int i = 0; i < 6; i++) put_int((int)(acc[i] * 1000.0));
  return 0;
}
