/* Standard MIPS32r2 code calling a microMIPS procedure directly, through
   data and through an address made in code. */
int printf(const char *, ...);
int fmm(int, int);
int (*table[])(int, int) = {fmm};
int main(void) {
  int (*volatile p)(int, int) = fmm;
  printf("%d %d %d %d\n", fmm(10, 7), table[0](6, 5), p(4, 3), (unsigned)table[0] & 1);
  return 0;
}
