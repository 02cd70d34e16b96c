/* Local addresses compared without optimisation: with null, with each
   other, ordered, subtracted; the results stored, tested and passed on. */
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
