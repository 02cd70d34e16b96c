/* Counts n down to 1, summing; n <= 0 gives 0. */
int sum(int n) {
  int s = 0;
  while (n > 0) {
    s = s + n;
    n = n - 1;
  }
  return s;
}
