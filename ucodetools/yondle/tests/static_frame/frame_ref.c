/* The procedures of frame.u in C, for the host build of frame_driver.c. */
int c_sum4(int *, int, int, int);
static int keep4(int k) {
  int b[4], r;
  b[0] = k;
  b[1] = k + 1;
  b[2] = k + 2;
  b[3] = k + 3;
  r = c_sum4(b, 10, 20, 30);
  return r + b[0] + b[3];
}
int framecall(int k) {
  int x = keep4(k);
  return x + 1;
}
