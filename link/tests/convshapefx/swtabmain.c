/*
 * Prints sw for 0 to 6, where 6 takes the default, then calls other through its table.
 */
#include <stdio.h>
int sw(int, int);
int call_other(int);
int main(void) {
  int k;
  for (k = 0; k < 7; k++) printf("sw(%d, 10) = %d\n", k, sw(k, 10));
  printf("table[0](41) = %d\n", call_other(41));
  return 0;
}
