/*
 * Checks type identity across both parts for a circle, a square and a plain shape.
 */
#include <cstdio>
#include <typeinfo>
#include "rtti.h"
int main() {
  for (int k = 0; k < 3; ++k) {
    Shape *s = make(k);
    std::printf("%s: typeid %s, circle? %s, square? %s, same as Square: %s\n", s->name(), typeid(*s).name(),
                dynamic_cast<Circle *>(s) ? "yes" : "no", dynamic_cast<Square *>(s) ? "yes" : "no",
                typeid(*s) == typeid(Square) ? "yes" : "no");
    // A failed reference cast throws, so k 1 and 2 print bad_cast.
    try {
      Circle &c = dynamic_cast<Circle &>(*s);
      std::printf("  as a circle: %s\n", c.name());
    } catch (std::bad_cast &) {
      std::printf("  bad_cast\n");
    }
    delete s;
    try {
      throw_shape(k);
    } catch (const Square &q) {
      std::printf("  caught Square %s\n", q.name());
    } catch (Shape &x) {
      std::printf("  caught Shape& %s (%s)\n", x.name(), typeid(x).name());
    }
  }
  return 0;
}
