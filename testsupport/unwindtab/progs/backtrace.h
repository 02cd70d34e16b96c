/* A call chain of ten procedures: main and p1 in the program, l1..l7 in
   the library part (a shared object in the "so" cells), cb back in the
   program, which walks the stack. */
typedef void (*bt_cb)(int);
int l1(bt_cb cb, int x);
void lib_procs(const void **out); /* l1..l7 as the library part sees them */
