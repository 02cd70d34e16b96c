/* Needs libc_t.so, as libb.so does. */
extern int c_fn(int);
int d_fn(int x) { return c_fn(x) - 1; }
