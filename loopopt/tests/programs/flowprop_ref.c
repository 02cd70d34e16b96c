/* The procedures of flowprop.u in C. */
int cond(int n) {
  int x = 1, t = 5;
  if (n > 0) x = 7;
  return x * 10 + t;
}

int sel(int n) {
  int v = 1;
  if (n == 0) v = 2;
  else if (n == 1) return v;
  return v * 100;
}

int ptr(void) {
  int x = 10;
  int *p = &x;
  *p = 20;
  return x;
}
