/* Needs libb.so: calls b_fn and keeps its address in a data word, which a
   dynamic relocation against b_fn fills in. */
extern int b_fn(int);
int (*t_ptr)(int) = b_fn;
int t_fn(int x) { return b_fn(x) + 2; }
