/* The shared object: a table of procedures in its data (one of them static)
   and of strings, and a procedure that calls through the table. */
static int add7(int x) { return x + 7; }
int twice(int x) { return 2 * x; }
int square(int x) { return x * x; }
int (*optab[3])(int) = { add7, twice, square };
const char *opname[3] = { "add7", "twice", "square" };
int apply(int k, int v) { return optab[k](v); }
