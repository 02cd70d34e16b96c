/* Runs a range-checked conversion of a negative double to an unsigned
   word, with no handler for the trap: the program must end by the trap
   signal after its first line. */
#include <stdio.h>

extern double dx;
void chk_lq(void);

int main(void) {
  dx = -1.0;
  printf("before\n");
  fflush(stdout);
  chk_lq();
  printf("after\n");
  return 0;
}
