/* One of two files with static procedures and data of the same names. */
static int tally[8];
static int seed[4] = {3, 5, 7, 11};
static const int weights[5] = {2, 4, 8, 16, 32};
int twin1_total = 100;
int twin1_marks[16];
const int twin1_base = 9;

__attribute__((noinline)) static int step(int k) {
  tally[k & 7] += seed[k & 3] * weights[k % 5];
  seed[k & 3] += k;
  return tally[k & 7];
}

int twin1_run(int n) {
  int s = twin1_base;
  for (int k = 0; k < n; ++k) s += step(k) ^ twin1_marks[k & 15];
  twin1_marks[n & 15] = s;
  return s + twin1_total;
}
