/*
 * Calls a and b nine times each; counter() reaches 9*4=36.
 */
#include <cstdio>
#include "c.h"
int a(int); int b(int);
int main() {
  int s = 0;
  for (int k = 0; k < 9; ++k) s = s * 3 + a(k) + b(k);
  std::printf("%d %d\n", s, counter());
  return 0;
}
