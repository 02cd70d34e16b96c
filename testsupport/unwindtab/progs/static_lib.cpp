/*
 * Counts each call before building r, so the third succeeds with 30.
 */
#include "static.h"
int attempts;
namespace {
struct Res {
  int v;
  explicit Res(int k) {
    if (k < 3) throw k;
    v = k * 10;
  }
};
}  // namespace
__attribute__((noipa)) int get() {
  ++attempts;
  static Res r(attempts);
  return r.v;
}
