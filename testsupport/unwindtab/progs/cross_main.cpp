#include <cstdio>
#include "cross.h"
ProgErr::ProgErr(int x) : v(x) {}
ProgErr::~ProgErr() {}
__attribute__((noipa)) static int cb(int x) {
  if (x % 3 == 1) throw x;            // caught in the library
  if (x % 3 == 2) throw ProgErr(x);   // passes the library to main
  return lib_throw(x);                // the library throws through cb
}
int main() {
  for (int x = 0; x < 7; ++x) {
    std::printf("x=%d:", x);
    try {
      std::printf(" returns %d", lib_call(cb, x));
    } catch (ProgErr &e) {
      std::printf(" main caught ProgErr %d", e.v);
    } catch (LibErr &e) {
      std::printf(" main caught LibErr %d", e.v);
    }
    std::printf("\n");
  }
  return 0;
}
