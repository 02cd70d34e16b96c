/* The second object of the whole-link test program. */
int shared_count[4];
char helper_buf[32] = "buffer";
static const char *const words[] = {"alpha", "beta", "gamma"};

int helper_sum(const int *v, int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s;
}

double helper_mean(const int *v, int n) { return (double)helper_sum(v, n) / n; }

const char *helper_name(int k) {
  shared_count[k & 3] += 100;
  return words[k % 3];
}
