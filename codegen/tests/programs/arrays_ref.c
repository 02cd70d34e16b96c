/* The procedures of arrays.u in C: the expected output on the host. */
int sum_array(int *a, int n) {
  int s = 0, i;
  for (i = 0; i < n; i++) s += a[i];
  return s;
}
void scale(int *a, int n, int k) {
  int i;
  for (i = 0; i < n; i++) a[i] = a[i] * k;
}
int max_index(int *a, int n) {
  int best = 0, i;
  /* Element 0 is the first candidate, so n of 0 or 1 gives 0; the strict test keeps the lowest
     index among equals. */
  for (i = 1; i < n; i++)
    if (a[i] > a[best]) best = i;
  return best;
}
void prefix(int *a, int n) {
  int i;
  /* Ascending order matters, because a[i - 1] must already hold its running sum. */
  for (i = 1; i < n; i++) a[i] += a[i - 1];
}
int squares(int n) {
  int t[16], i, s;
  for (i = 0; i < 16; i++) t[i] = i * i;
  s = 0;
  /* n may be at most 16, the size of t; 5 gives 0 + 1 + 4 + 9 + 16 = 30. */
  for (i = 0; i < n; i++) s += t[i];
  return s;
}
int dot(int *a, int *b, int n) {
  int s = 0, i = 0;
  while (i < n) {
    s += a[i] * b[i];
    i++;
  }
  return s;
}
int trace(int *m, int n) {
  int s = 0, i;
  for (i = 0; i < n; i++) s += m[i * n + i];
  return s;
}
