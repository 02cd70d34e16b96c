/*
 * Defines the shapes' virtual members, which places their vtables and type information here; make
 * and throw_shape choose the class by k alike.
 */
#include "rtti.h"
Shape::~Shape() {}
const char *Shape::name() const { return "shape"; }
Circle::~Circle() {}
const char *Circle::name() const { return "circle"; }
Square::~Square() {}
const char *Square::name() const { return "square"; }
__attribute__((noipa)) Shape *make(int k) {
  if (k == 0) return new Circle;
  if (k == 1) return new Square;
  return new Shape;
}
__attribute__((noipa)) void throw_shape(int k) {
  if (k == 0) throw Circle();
  if (k == 1) throw Square();
  throw Shape();
}
