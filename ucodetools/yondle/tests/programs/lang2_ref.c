/* The procedures of lang2.u in C, for the host build of lang2_driver.c. */
static int getv(int *p) { return *p + 1; }
static int pass(int *p) { return getv(p) * 2; }
int top(int k) {
  int v = k;
  int a = pass(&v);
  return a + getv(&v);
}
