/* Takes the address of the shared object's sum (bound at load) beside
   plain calls of its other procedures (through stubs).  square comes
   first, so that mul precedes sum among the externals. */
int sum(int, int);
int mul(int, int);
int apply(int (*)(int, int), int, int);
int is_sum(int (*)(int, int));

int square(int x) { return mul(x, x); }

int main(void) {
  int (*f)(int, int) = sum;
  return apply(f, 2, 3) + square(4) + 100 * is_sum(f) + (f == sum ? 50 : 0);
}
