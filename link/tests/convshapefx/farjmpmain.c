/*
 * Prints what fj_sum returns for 5, to show the call's result.
 */
#include <stdio.h>
int fj_sum(int k);
int main(void) {
  printf("%d\n", fj_sum(5));
  return 0;
}
