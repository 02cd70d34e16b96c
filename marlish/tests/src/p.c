/* One half of a pair of libraries that need each other. */
extern int q_fn(int);
int p_fn(int x) { return x > 0 ? q_fn(x - 1) : 0; }
