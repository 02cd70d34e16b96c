// The program over rg_cxx.cc (no global constructors, nothing thrown).
#include <cstdio>
int use_shapes(int);
int counted();
int main() {
  std::printf("%d %d %d\n", use_shapes(3), use_shapes(5), counted());
  return 0;
}
