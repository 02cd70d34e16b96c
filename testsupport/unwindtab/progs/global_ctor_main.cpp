/*
 * Prints value 42 if the library's global was constructed first.
 */
#include <cstdio>
#include "global_ctor.h"
int main() {
  std::printf("value %d\n", lib_value());
  return 0;
}
