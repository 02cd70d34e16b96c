/* Compiled without optimisation.  Locals' addresses compared: with null,
   with each other, ordered, subtracted; the results stored, tested and
   passed on. */
int cf_sink[8];
void cf_note(int v) { cf_sink[v & 7] += v; }

int cf_eq(int pick) {
  int a = 1, b = 2;
  int arr[6] = {0};
  int *p = pick ? &a : &b;
  int *q = pick > 1 ? 0 : &a;
  int *e = arr;
  int r;
  r = (p == &a);            /* stored */
  cf_sink[0] = (q != 0);    /* stored through a global */
  cf_note((p != &b) << 1);  /* passed on */
  if (p == q)               /* tested */
    r += 4;
  while (e != &arr[6])      /* a pointer walked to one past the end */
    *e++ = r;
  r += (e == &arr[6]) << 3;
  r += (&arr[pick & 3] < &arr[2]) << 4;
  r += (int)(&arr[5] - &arr[pick & 3]) << 5;
  return r + arr[5] * 1000;
}

/* Frame addresses compared with a global's (gcc subtracts the constant
   address): a parameter's, which keeps its address in the converted
   frame, and a local's, which moves. */
int cf_glob(int v) {
  int a = v;
  int *p[2];
  int **q = p;
  q[0] = &v;
  q[1] = &a;
  return (q[0] != &cf_sink[3]) + ((q[0] == &cf_sink[1]) << 1) + ((q[1] != &cf_sink[2]) << 2) +
         ((q[1] == &cf_sink[4]) << 3);
}

/* A local that held a local's address, then filled by a callee given its
   address (as memcpy fills a local array in the frame word another
   variable's address used), its low byte kept. */
void cf_put(int *dst, int v) { *dst = v; }

int cf_over(int v) {
  int a = v;
  union {
    int *p;
    int i;
  } u;
  u.p = &a;
  cf_put(&u.i, v + 1);
  cf_sink[1] = (signed char)u.i;
  return u.i - a;
}
