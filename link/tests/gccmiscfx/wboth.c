/* A strong reference to what w2.c references weakly: the member that
   defines it comes in, and the weak reference binds to it too. */
extern int wfn(int);
int use_wfn(void) { return wfn(1); }
