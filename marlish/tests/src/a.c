/* Needs libb.so. */
extern int b_fn(int);
int a_fn(int x) { return b_fn(x) + 1; }
