/* gcc -O1 lets the lui of a branch's two paths share the lw at their join:
   several R_MIPS_HI16 of one symbol before one R_MIPS_LO16, some of them
   in the delay slot of an unconditional branch. */
extern int ext(int);
int buf[16];
int a1(int c, int d) {
  int r;
  if (c) { r = ext(d); r += buf[3]; }
  else { r = ext(d + 1); r -= buf[3]; }
  return r;
}
int a2(int c) {
  int *p;
  if (c > 5) { ext(1); p = &buf[4]; } else { ext(2); p = &buf[4]; }
  return *p;
}
int a3(int c) {
  switch (c) {
    case 1: ext(5); break;
    case 2: ext(7); break;
    default: ext(9); break;
  }
  return buf[6];
}
int a4(int c) { if (c) ext(1); else ext(3); return buf[7] + 1; }
