// The same inline function (with a static of its own) and template in
// the objects of both parts: one copy of each in a link, one counter.
inline int counter() {
  static int v = 0;
  return ++v;
}
template <class T>
T twice(T x) {
  if (x < 0) throw x;
  return x + x;
}
int lib_use(int x);
