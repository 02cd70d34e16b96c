/* The procedures of copyprop.u in C. */
int copy1(int *b, int a) {
  int i, t = 0;
  for (i = 1; i <= 10; i++) {
    t = a + 1;
    b[i] = t;
  }
  return t;
}

/* The first pass stores the old 7 before t changes: with a = 30, b[1] is 7 and b[2] to b[10] are
   31. */
int usebefore(int *b, int a) {
  int i, t = 7;
  for (i = 1; i <= 10; i++) {
    b[i] = t;
    t = a + 1;
  }
  return t;
}

int biv(int *b, int k) {
  int i;
  for (i = 1; i <= 10; i++) {
    k = k + 2;
    b[k] = i;
  }
  return k;
}

/* k grows by 6 a pass, with stores at offsets 1 and 6 from its value at the start of the pass. */
int three(int *b, int k) {
  int i;
  for (i = 1; i <= 10; i++) {
    k = k + 1;
    b[k] = i;
    k = k + 2;
    k = k + 3;
    b[k] = -i;
  }
  return k;
}

int notbiv(int *b, int k) {
  int i;
  for (i = 1; i <= 10; i++) {
    /* This alternates instead of advancing: 2 becomes 3 and then 2 again. */
    k = 5 - k;
    b[k] = i;
  }
  return k;
}

int nested(int *b, int a, int c) {
  int i, j, t, u;
  for (i = 1; i <= 4; i++) {
    t = a * c;
    u = a + 1;
    for (j = 1; j <= 4; j++) b[j] = b[j] + t + u;
  }
  return 0;
}
