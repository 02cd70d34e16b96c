/* Compiled with -mips16: a MIPS16 call (R_MIPS16_26), a relocation type the
   link editor does not take. */
int g(int);
int h16(int x) { return g(x) + 1; }
