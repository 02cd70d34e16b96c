/* A local's address taken apart by operations that are not linear (its
   sign bit, as gcc computes a pointer's comparison with zero): the
   converted frame moves the local, and the value follows it. */
unsigned fs_out;
void fs_fill(int *p, int n);

int fs_sign(unsigned v) {
  int a[4];
  fs_fill(a, 4);
  fs_out = ((unsigned)(unsigned long)&a[1] >> 31) ^ v;
  return a[1];
}

void fs_fill(int *p, int n) {
  for (int i = 0; i < n; ++i) p[i] = i * 3;
}
