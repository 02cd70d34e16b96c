/*
 * Prints both twin runs and the tails run for n = 1, 10, 19, 28 and 37.
 */
#include <stdio.h>

int twin1_run(int n);
int twin2_run(int n);
int tails_run(int x);

int main(void) {
  for (int n = 1; n < 40; n += 9) printf("%d %d %d\n", twin1_run(n), twin2_run(n), tails_run(n));
  return 0;
}
