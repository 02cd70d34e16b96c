/* The procedures of inl.u in C, for the host build of inl_driver.c. */
int c_add(int, int);
static int clampv(int x) {
  if (x < 0) return 0;
  return x;
}
int csum(int *a, int n) {
  int s = 0, i;
  for (i = 0; i < n; i++) s += clampv(a[i]);
  return s;
}
static int fill16(int k) {
  int b[4], r;
  b[0] = k;
  b[1] = k + 1;
  b[2] = k + 2;
  b[3] = k + 3;
  r = c_add(b[1], b[2]);
  return r + b[0] + b[3];
}
int framecase(int k) {
  int x = fill16(k);
  return x + 1;
}
int sq(int x) { return x * x; }
int twosq(int a, int b) {
  int t = sq(a);
  return t + sq(b);
}
int sqplus(int k) { return sq(k) + 1; }
