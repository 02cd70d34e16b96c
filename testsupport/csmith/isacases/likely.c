#include <stdio.h>
/* gcc -O2 -march=mips2 fills loops' branches as branch-likely. */
int a[64];
__attribute__((noinline)) int count(int k) {
  int n = 0;
  for (int i = 0; i < 64; ++i)
    if (a[i] == k) n += i;
  return n;
}
int main(void) { for (int i = 0; i < 64; ++i) a[i] = i % 5; printf("%d %d\n", count(3), count(4)); return 0; }
