/* The procedures of doloops.u in C, for the host build of the driver. */
int sum_to(int n) {
  int s = 0, i;
  for (i = 1; i <= n; i++) s += i;
  return s * 1000 + i;
}

int step2(void) {
  int s = 0, i;
  for (i = 1; i <= 10; i += 2) s += i * i;
  return s + i * 100;
}

int down(int n) {
  unsigned s = 0;
  int i;
  for (i = n; i >= 1; i--) s = s * 3u + (unsigned)i;
  return (int)(s + (unsigned)i);
}

int never(void) {
  int s = 7, i;
  for (i = 5; i <= 1; i++) s += i;
  return s * 10 + i;
}

int grid(int *a, int n) {
  int s = 0, i, j = -1;
  for (i = 0; i <= n - 1; i++)
    for (j = 0; j <= 9; j++) {
      a[i * 10 + j] = i * j + a[i * 10 + j];
      s += a[i * 10 + j];
    }
  return s * 7 + i * 100 + j;
}
