/*
 * Prints throws 1 and 2, then get 30 three times.
 */
#include <cstdio>
#include "static.h"
int main() {
  for (int k = 0; k < 5; ++k) {
    try {
      std::printf("get %d\n", get());
    } catch (int e) {
      std::printf("constructor threw %d\n", e);
    }
  }
  std::printf("attempts %d\n", attempts);
  return 0;
}
