/* A dynamically linked program for vornic's call-shared listings: leaf runs
   18 times, loop 3 times, twice twice, never not at all. */
#include <stdio.h>
int acc;
int leaf(int x) { return x * 3 + 1; }
int loop(int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += leaf(i);
  return s;
}
int never(int x) {
  if (x > 5) return x - 1;
  return x + 2;
}
void twice(void) { acc += loop(4); }
int main(int argc, char **argv) {
  (void)argv;
  twice();
  twice();
  if (argc > 5) acc += never(argc);
  printf("%d\n", acc + loop(10));
  return 0;
}
