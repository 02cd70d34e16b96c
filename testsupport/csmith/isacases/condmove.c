#include <stdio.h>
/* Conditional moves (movn/movz, MIPS IV and MIPS32) and the divide's zero
   check as a trap word (teq, MIPS II) in place of a branch and break. */
volatile int in[6] = {7, -3, 12, 0, 5, -8};
__attribute__((noinline)) int pick(int a, int b, int c) { return c ? a : b; }
__attribute__((noinline)) int quot(int a, int b) { return a / b + a % b; }
int main(void) {
  int s = 0;
  for (int i = 0; i < 6; ++i) s = s * 7 + pick(in[i], in[5 - i], in[i] > 0) + quot(in[i] + 100, in[(i + 1) % 6] | 1);
  printf("%d\n", s);
  return 0;
}
