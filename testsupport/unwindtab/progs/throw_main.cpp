/*
 * Runs deep over each kind of throw, then a nested rethrow, and ends in the terminate handler with
 * status 3.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>
#include "throw.h"
static void on_terminate() {
  std::printf(" terminate\n");
  // _exit does not flush stdio, so buffered output would be lost.
  std::fflush(stdout);
  _exit(3);
}
int main() {
  for (int k = 0; k <= 3; ++k) {
    std::printf("k=%d:", k);
    try {
      std::printf(" returns %d", deep(k, 2));
    } catch (int v) {
      std::printf(" int %d", v);
    } catch (Err &e) {
      std::printf(" Err %d", e.code);
    } catch (...) {
      std::printf(" something else");
    }
    std::printf("\n");
  }
  try {
    try {
      thrower(2);
    } catch (Err &) {
      std::printf("inner");
      // Passes the same Err on to the outer handler, which prints 7.
      throw;
    }
  } catch (Err &e) {
    std::printf(" outer %d\n", e.code);
  }
  std::set_terminate(on_terminate);
  std::printf("noexcept:");
  no_throw();
  std::printf(" not reached\n");
  return 0;
}
