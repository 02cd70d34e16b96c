/* A libb.so that needs nothing: the end of a chain. */
int b_fn(int x) { return x - 7; }
