/* The run-time's printf, puts and putchar against the host C library's output. */
int printf(const char *, ...); int puts(const char *); int putchar(int);
/* Includes both zeros, the largest double, the smallest normal and the smallest subnormal.
   9.9999999999e9 carries through all nines at nine digits and becomes 1e+10. */
static const double vals[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1e-5, 123456789.0, 1234567890123.0, 3.141592653589793,
  2.718281828459045e-300, 1.7976931348623157e308, 4.9e-324, 2.2250738585072014e-308, 1e21, 1e16, 123.456e-7,
  0.5, 5e-5, 9.9999999999e9, 0.30000000000000004, 1.0/3.0, 100.0, 1e100, 65536.0*65536.0};
int main(void) {
  for (unsigned i = 0; i < sizeof vals / sizeof vals[0]; ++i)
    printf("%.9g %.17g\n", vals[i], vals[i]);
  /* The lowest int is written as a subtraction because 2147483648 does not fit an int. */
  printf("%d %d %u %s %06x %x|%5d|%-5d|%05d|%c\n", 0, -2147483647-1, 4294967295u, "str", 0xabc, 0xdeadbeef, 42, 42, -42, 'z');
  puts("done");
  putchar('!'); putchar('\n');
  return 3;
}
