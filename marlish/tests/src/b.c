/* Needs libc_t.so; a data word relocated against the undefined function. */
extern int c_fn(int);
int b_fn(int x) { return c_fn(x) * 2; }
int (*b_ptr)(int) = c_fn;
