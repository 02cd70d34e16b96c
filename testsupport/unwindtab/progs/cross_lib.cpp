/*
 * Calls back into the program, turning a thrown int into its negative.
 */
#include <cstdio>
#include "cross.h"
LibErr::LibErr(int x) : v(x) {}
LibErr::~LibErr() {}
namespace {
struct Note {
  int x;
  ~Note() { std::printf(" [lib frame %d left]", x); }
};
}  // namespace
__attribute__((noipa)) int lib_call(cross_cb cb, int x) {
  // Declared outside the try, so it prints after the handler does.
  Note n{x};
  try {
    return cb(x) + 1;
  } catch (int e) {
    std::printf(" lib caught int %d", e);
    return -e;
  }
}
__attribute__((noipa)) int lib_throw(int x) {
  if (x > 1) throw LibErr(x);
  return x;
}
