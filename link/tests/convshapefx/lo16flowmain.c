/*
 * Calls functions through pointers, those pick and pick2 return and the four fill stores, printing
 * each result.
 */
#include <stdio.h>

typedef int (*fn)(int);
fn pick(int);
fn pick2(int);
void fill(fn *);

int main(void) {
  fn t[4];
  fill(t);
  printf("%d %d %d %d\n", pick(1)(10), pick(0)(10), pick2(1)(20), pick2(0)(20));
  for (int i = 0; i < 4; i++) printf("%d ", t[i](i + 5));
  printf("\n");
  return 0;
}
