/*
 * Advances the shared counter and turns a thrown int into a result.
 */
#include "inline.h"
__attribute__((noipa)) int lib_use(int x) {
  int c = counter();
  try {
    return twice(x) * 100 + c;
  } catch (int e) {
    return e * 100 - c;
  }
}
