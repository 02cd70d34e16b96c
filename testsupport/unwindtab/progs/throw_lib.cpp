/*
 * Throws an int, an Err or a double by k, through guarded recursive frames.
 */
#include <cstdio>
#include "throw.h"
#define P __attribute__((noipa))
Err::Err(int c) : code(c) {}
Err::~Err() {}
namespace {
struct Guard {
  const char *n;
  ~Guard() { std::printf(" ~%s", n); }
};
}  // namespace
P void thrower(int k) {
  if (k == 1) throw 42;
  if (k == 2) throw Err(7);
  if (k == 3) throw 2.5;
}
P int rethrower(int k) {
  try {
    thrower(k);
  } catch (...) {
    std::printf(" [rethrow]");
    throw;
  }
  return 0;
}
// For k 0 and n 2 this returns 2; ~g0 prints first, then ~g twice.
P int deep(int k, int n) {
  Guard g{n == 0 ? "g0" : "g"};
  if (n == 0) return rethrower(k);
  return deep(k, n - 1) + 1;
}
P void no_throw() noexcept { thrower(1); }
