/*
 * Prints the number shape returns, then exits with status 0.
 */
#include <stdio.h>
int shape(void);
int main(void) {
  printf("%d\n", shape());
  return 0;
}
