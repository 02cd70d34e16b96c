/* An archive member that defines what w1.c and w2.c reference weakly:
   a weak reference alone does not load it. */
int wdata = 5;
int wfn(int x) { return x + 30; }
