/* A shared object whose data holds addresses the run-time linker must
   relocate: a table of a static and two global procedures, a pointer to
   its own data with an offset, and a pointer to a global word. */
static int add1(int x) { return x + 1; }
int dbl(int x) { return 2 * x; }
int neg(int x) { return -x; }
int (*ftab[3])(int) = { add1, dbl, neg };
int words[4] = { 5, 6, 7, 8 };
int *third = &words[2];
int scale = 3;
int *pscale = &scale;
int ft_apply(int k, int v) { return ftab[k](v) * *pscale + *third; }
