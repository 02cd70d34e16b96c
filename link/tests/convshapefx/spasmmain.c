/*
 * Prints the results of spcheck and spcheck2 together on one line.
 */
#include <stdio.h>
int spcheck(void), spcheck2(void);
int main(void) {
  printf("%d %d\n", spcheck(), spcheck2());
  return 0;
}
