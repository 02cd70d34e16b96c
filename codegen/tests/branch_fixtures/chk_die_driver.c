/* Runs a bound check that fails, with no handler for the trap: the
   program must end by the trap signal after its first line. */
#include <stdio.h>

extern int a;
void chkh_j(void);

int main(void) {
  a = 11; /* above the upper bound 10 */
  printf("before\n");
  fflush(stdout);
  chkh_j();
  printf("after\n");
  return 0;
}
