/* Runs hh_run alone (in either byte order). */
#include <stdio.h>

int hh_run(int *p, int k);

int main(void) {
  int a = 0, b = 0;
  int r = hh_run(&a, 0);
  int s = hh_run(&b, 9);
  printf("hh %d %d %d %d\n", r, a, s, b);
  return 0;
}
