/* Compiled with -mips16: f16 is a MIPS16 procedure (its symbol says so in
   st_other) and its code has no relocation. */
int f16(int a, int b) { int s = 0; for (int i = 0; i < a; i++) s += i * b ^ (s >> 3); return s; }
