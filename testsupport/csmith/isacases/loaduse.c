#include <stdio.h>
/* A load whose result the next word uses: MIPS II drops the load delay. */
int tab[8] = {3, 1, 4, 1, 5, 9, 2, 6};
__attribute__((noinline)) int sum(const int *p, int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s = s * 3 + p[i];
  return s;
}
int main(int argc, char **argv) { (void)argv; printf("%d\n", sum(tab, 7 + argc)); return 0; }
