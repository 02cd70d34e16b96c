/*
 * Interleaves counter calls from both parts; sharing one counter, they print 1, 602, -203 and 4.
 */
#include <cstdio>
#include "inline.h"
int main() {
  std::printf("main %d\n", counter());
  std::printf("lib %d\n", lib_use(3));
  std::printf("lib %d\n", lib_use(-2));
  std::printf("main %d\n", counter());
  try {
    twice(-1.5);
  } catch (double d) {
    std::printf("caught %g\n", d);
  }
  std::printf("main %d\n", twice(21));
  return 0;
}
