/* The bottom of the test library tree: needs nothing. */
int c_fn(int x) { return x + 3; }
