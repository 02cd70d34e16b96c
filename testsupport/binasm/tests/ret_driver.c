/* Calls the hand-built procedures of ret.G and prints what they return. */
#include <stdio.h>

extern int answer(void);
extern int alt_answer(void);
extern unsigned add_ou(unsigned, unsigned);
extern unsigned sub_ou(unsigned);
extern unsigned add_ou_imm(unsigned);
extern long long bits(double);
extern double frombits(long long);
extern int rnd(double);
extern int sum(int);
extern int get_counter(void);
extern void store4(int);
extern char greeting[];
extern int table[];
extern unsigned short shifted;
extern int cbuf[4];

int main(void) {
  printf("answer %d %d\n", answer(), alt_answer());
  printf("add_ou %u\n", add_ou(1, 2));
  printf("sub_ou %u\n", sub_ou(100005));
  printf("add_ou_imm %u\n", add_ou_imm(5));
  printf("bits %016llx\n", (unsigned long long)bits(1.5));
  /* The argument is the bit pattern of 2.5: exponent field 0x400 scales by 2 and the fraction adds
     0.25 to 1, giving 1.25 * 2. */
  printf("frombits %g\n", frombits(0x4004000000000000LL));
  printf("rnd %d %d %d\n", rnd(2.5), rnd(3.7), rnd(-1.2));
  printf("sum %d\n", sum(10));
  printf("greeting [%s]\n", greeting);
  /* The first column is a comparison, not the address itself, so the output stays the same
     wherever the linker puts answer. */
  printf("table %d %d %d %d\n", table[0] == (int)(long)&answer, table[1], table[2], table[3]);
  /* The cast keeps the low 16 bits after the shift: a table at 0x10001000 gives 0x08000800, then
     0x0800. */
  printf("shifted %s\n", shifted == (unsigned short)((unsigned long)table >> 1) ? "ok" : "wrong");
  printf("counter %d\n", get_counter());
  store4(9);
  printf("cbuf %d %d\n", cbuf[0], cbuf[1]);
  return 0;
}
