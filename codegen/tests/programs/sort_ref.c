/* The procedures of sort.u in C: the expected output on the host. */
void isort(int *a, int n) {
  int i, j, v;
  for (i = 1; i < n; i++) {
    v = a[i];
    j = i - 1;
    /* The strict comparison keeps equal elements in their order. */
    while (j >= 0 && a[j] > v) {
      a[j + 1] = a[j];
      j--;
    }
    a[j + 1] = v;
  }
}
void qs(int *a, int lo, int hi) {
  int p, i, j, t;
  if (lo >= hi) return;
  p = a[hi];
  i = lo;
  /* Elements lo to i - 1 are below p: {3, 1, 2} becomes {1, 3, 2} with i = 1, and the final swap
     gives {1, 2, 3}. */
  for (j = lo; j < hi; j++)
    if (a[j] < p) {
      t = a[i];
      a[i] = a[j];
      a[j] = t;
      i++;
    }
  t = a[i];
  a[i] = a[hi];
  a[hi] = t;
  qs(a, lo, i - 1);
  qs(a, i + 1, hi);
}
int is_sorted(int *a, int n) {
  int i;
  for (i = 1; i < n; i++)
    if (a[i - 1] > a[i]) return 0;
  return 1;
}
void bsort_desc(int *a, int n) {
  int i, t, swapped;
  do {
    swapped = 0;
    /* Equal neighbours are not swapped; otherwise repeats would keep the outer loop running. */
    for (i = 1; i < n; i++)
      if (a[i - 1] < a[i]) {
        t = a[i];
        a[i] = a[i - 1];
        a[i - 1] = t;
        swapped = 1;
      }
  } while (swapped);
}
