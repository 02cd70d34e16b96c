/* sub_ou below zero must trap (break 6). */
#include <stdio.h>
extern unsigned sub_ou(unsigned);
int main(void) {
  printf("before\n");
  fflush(stdout);
  printf("after %u\n", sub_ou(99999));
  return 0;
}
