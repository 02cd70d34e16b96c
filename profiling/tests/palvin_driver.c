/* Libc-free driver for the branch procedures palvin compiles from the
   code generator's ucode fixture br.u: sets their inputs, calls them and
   prints a checksum of their answers per input pair. */
extern int a, b, sel;
extern unsigned ua, ub;
extern int r[128];
void jumps_j(void);
void jumps_l(void);
void case_checked(void);
void case_masked(void);
void case_shared(void);
void shared_cmp(void);

/* Puts each argument in the register the kernel reads it from, so the driver can print without
   libc. */
static int sys_write(int fd, const char *p, int n) {
  register int a0 asm("$4") = fd;
  register const char *a1 asm("$5") = p;
  register int a2 asm("$6") = n;
  register int v0 asm("$2") = 4004;
  asm volatile("syscall" : "+r"(v0) : "r"(a0), "r"(a1), "r"(a2) : "$7", "memory");
  return v0;
}

static char line[64];

/* Order matters as well as value: for r = {1, 2} the sum is 1 * 33 + 2 = 35, for {2, 1} it is 67.
   Unsigned arithmetic wraps on overflow. */
static unsigned sum(int n) {
  unsigned s = 0;
  int i;
  for (i = 0; i < n; i++) s = s * 33 + (unsigned)r[i];
  return s;
}

/* Refills the whole array so that no answer of an earlier call is left over; an element the next
   call doesn't write adds this fixed pattern to the sum. */
static void clear(void) {
  int i;
  for (i = 0; i < 128; i++) r[i] = 0x5a5a5a5a;
}

static void put_hex(unsigned v) {
  int i;
  for (i = 0; i < 8; i++) line[i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  line[8] = '\n';
  sys_write(1, line, 9);
}

int main(void) {
  static const int sv[] = {0, 1, -1, 5, -3, 7};
  static const unsigned uv[] = {0u, 1u, 5u, 0x80000000u};
  unsigned total = 0;
  int i, j;
  for (i = 0; i < 6; i++)
    for (j = 0; j < 6; j++) {
      a = sv[i];
      b = sv[j];
      clear();
      jumps_j();
      total = total * 7 + sum(79);
      clear();
      shared_cmp();
      total = total * 7 + sum(2);
    }
  for (i = 0; i < 4; i++)
    for (j = 0; j < 4; j++) {
      ua = uv[i];
      ub = uv[j];
      clear();
      jumps_l();
      total = total * 7 + sum(40);
    }
  for (i = -2; i < 12; i++) {
    sel = i;
    /* Cleared once for all three calls, so their answers gather in r and one sum covers them. */
    clear();
    case_checked();
    case_masked();
    case_shared();
    total = total * 7 + sum(16);
  }
  put_hex(total);
  return (int)(total & 63);
}
