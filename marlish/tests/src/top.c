/* The object the combining mode starts from: needs liba.so and libd.so. */
extern int a_fn(int);
extern int d_fn(int);
int top_fn(int x) { return a_fn(x) + d_fn(x); }
