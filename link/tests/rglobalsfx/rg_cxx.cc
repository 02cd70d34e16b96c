// C++ symbols of several kinds: an inline function's static (a unique
// object), a template instantiation and an inline class's vtable, type
// information and name (weak, each in a section group), the personality
// routine's hidden pointer, a hidden object and a protected procedure.
#include <stdexcept>

inline int &counter() {
  static int v;
  return v;
}
template <typename T> __attribute__((noinline)) T twice(T x) { return x + x; }
struct Shape {
  virtual ~Shape() {}
  virtual int area() const { return 0; }
};
struct Square : Shape {
  int s;
  explicit Square(int s) : s(s) {}
  int area() const override { return s * s; }
};
__attribute__((noinline)) static int checked(const Shape &sh, int x) {
  if (x < 0) throw std::runtime_error("negative");
  return sh.area() + x;
}
__attribute__((visibility("hidden"))) int hidden_scale = 4;
__attribute__((visibility("protected"), noinline)) int prot_scale(int y) { return y * hidden_scale; }
int use_shapes(int x) {
  Square q(x);
  Shape *volatile p = &q;
  counter() += twice(x) + twice<short>(short(x));
  try {
    return checked(*p, x) + prot_scale(x);
  } catch (const std::exception &) {
    return -1;
  }
}
int counted() { return counter(); }
