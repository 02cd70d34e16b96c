/* The start of a three-library chain: needs liba.so only. */
extern int a_fn(int);
int top_fn(int x) { return a_fn(x) * 5; }
