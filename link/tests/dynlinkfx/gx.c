/* A shared object built by GNU ld: a procedure, a word reached through a
   procedure returning its address, and a common of 16 bytes that a program's
   common of 8 binds to. */
int gv = 5;
int c16[4];
int gadd(int a, int b) { return a + b + gv; }
int *gv_addr(void) { return &gv; }
int *c16_addr(void) { return c16; }
