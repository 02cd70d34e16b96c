/* The other file: the same static names, other contents. */
static int tally[3];
static int seed[4] = {13, 17, 19, 23};
static const int weights[5] = {1, 10, 100, 1000, 10000};
int twin2_total = 7;
int twin2_marks[4];
const int twin2_base = 1;

__attribute__((noinline)) static int step(int k) {
  tally[k % 3] -= seed[k & 3] + weights[k % 5];
  /* Alters the seed that the next k reads, so results depend on call order and on earlier runs; k
     = 3 changes seed[0], which k = 4 then uses. */
  seed[(k + 1) & 3] ^= k;
  return tally[k % 3];
}

int twin2_run(int n) {
  int s = twin2_base;
  for (int k = 0; k < n; ++k) s += step(k) * 3 - twin2_marks[k & 3];
  twin2_marks[n & 3] = s;
  return s - twin2_total;
}
