/* Calls the procedures of sel_main.u and prints what they return, and
   whether each left the registers its caller keeps and $sp as they were. */
#include <stdio.h>

#include "clobber_check.h"

extern int answer(void);
extern int framed(int);
extern int with_fp13(void);
extern int with_fp30(void);
extern int checked(void);

unsigned stack_limit; /* 0: no frame is below it */

int twice(int v) { return 2 * v; }

int main(void) {
  printf("answer %d kept %u\n", answer(), clobber_check(answer, 0));
  printf("framed %d kept %u\n", framed(3), clobber_check(framed, 3));
  printf("with_fp13 %d kept %u\n", with_fp13(), clobber_check(with_fp13, 0));
  printf("with_fp30 %d kept %u\n", with_fp30(), clobber_check(with_fp30, 0));
  printf("checked %d kept %u\n", checked(), clobber_check(checked, 0));
  return 0;
}
