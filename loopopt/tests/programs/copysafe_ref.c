/* The procedures of copysafe.u in C. */
int condasg(int *b, int n) {
  int i, t = 0;
  for (i = 1; i <= 10; i++) {
    t = 1;
    if (i > n) t = 2;
    b[i] = t;
  }
  return t;
}

int inner(int *b, int n) {
  int i, j, k = 0;
  for (i = 1; i <= 3; i++) {
    k = 100;
    /* With n = 0 this loop makes no pass and k keeps 100, so the value stored below depends on n. */
    for (j = 1; j <= n; j++) k = j;
    b[i] = k;
  }
  return k;
}

int arrcopy(int *b, int n) {
  int i, t = 0;
  (void)n;
  for (i = 1; i <= 10; i++) {
    /* The element must be read before it is zeroed; using b[i] in place of t below would store 0. */
    t = b[i];
    b[i] = 0;
    b[i + 20] = t;
  }
  return t;
}

int realchg(int *b, int n) {
  int i, t = 0;
  float r = (float)n;
  for (i = 1; i <= 10; i++) {
    t = (int)r;
    r = r + 1.0f;
    b[i] = t;
  }
  return t;
}

int condbiv(int *b, int n) {
  int i, k = 0;
  for (i = 1; i <= 10; i++) {
    if (i > n) k = k + 3;
    b[i] = k;
  }
  return k;
}

int labbiv(int *b, int n) {
  int i, k = 1;
  for (i = 1; i <= 10; i++) {
    if (i > n) goto five;
    b[i] = k;
  five:
    /* Both paths reach this update, so k grows by 2 even when the store above is skipped. */
    k = k + 2;
    b[i + 20] = k;
  }
  return k;
}
