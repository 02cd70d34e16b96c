/*
 * Prints what rd_last returns for the starting values 0 and 7.
 */
#include <stdio.h>
int rd_last(int k);
int main(void) {
  printf("%d %d\n", rd_last(0), rd_last(7));
  return 0;
}
