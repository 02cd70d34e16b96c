/* A shared object whose data holds addresses: a table of its procedures
   (external words), a pointer to its data, a read-only table holding a
   local procedure's address (relocated against .text), an unresolved data
   symbol and a common. */
extern int missing;
static int loc(int x) { return x + 1; }
int sq(int x) { return x * x; }
int cube(int x) { return sq(x) * x; }
int (*table[2])(int) = { sq, cube };
int (*const rtab[1])(int) = { loc };
int value = 7;
int *pvalue = &value;
int *pmissing = &missing;
int shared_common[4];
