// Inline functions and templates that every object using them brings in
// a COMDAT group of its own: counter() and its static (STB_GNU_UNIQUE),
// twice<T>, pick<T> (a switch gcc may turn into a table in .rodata) and
// route<T> (a jump table in the group's own .rodata, reached by a lui/addiu
// pair against it, its words against the group's code).
__attribute__((noinline)) inline int &counter() { static int v; return v; }
template <class T> __attribute__((noinline)) T twice(T x) { ++counter(); return x * 2; }
template <class T> __attribute__((noinline)) int pick(T x) {
  switch (x) {
    case 0: return 11; case 1: return 23; case 2: return 37; case 3: return 41;
    case 4: return 59; case 5: return 61; case 6: return 67; default: return -1;
  }
}
template <class T> __attribute__((noinline)) int route(T x, int y) {
  switch (x) {
    case 0: y += 3; break; case 1: y *= 5; break; case 2: y -= 7; break; case 3: y ^= 9; break;
    case 4: y <<= 2; break; case 5: y = counter(); break; case 6: y = -y; break; default: y = 1;
  }
  return y + twice(x);
}
