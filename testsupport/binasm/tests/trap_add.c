/* add_ou with a carry out of 32 bits must trap (break 6). */
#include <stdio.h>
extern unsigned add_ou(unsigned, unsigned);
int main(void) {
  printf("before\n");
  fflush(stdout);
  printf("after %u\n", add_ou(0xffffffffu, 1));
  return 0;
}
