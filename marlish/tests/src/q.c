/* The other half of the pair. */
extern int p_fn(int);
int q_fn(int x) { return x > 0 ? p_fn(x - 1) : 1; }
