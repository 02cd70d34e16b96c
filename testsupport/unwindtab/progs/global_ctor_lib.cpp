/*
 * Returns 42 once made's constructor has run.
 */
#include "global_ctor.h"
namespace {
struct Made {
  int v;
  Made() : v(41) {}
};
Made made;
}  // namespace
int lib_value() { return made.v + 1; }
