/* A program over the C library: formatted output, string conversion, a sort
   whose comparison the library calls back, and a shared object's function
   table called through from here and from the object itself. */
#include <stdio.h>
#include <stdlib.h>

extern int (*optab[3])(int);
extern const char *opname[3];
int apply(int k, int v);

static int cmp(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  static const char *nums[] = {"42", "-17", "0x1f", "0755", "9000", "-3"};
  int v[6];
  char buf[64];
  for (int i = 0; i < 6; ++i) v[i] = (int)strtol(nums[i], 0, 0);
  qsort(v, 6, sizeof v[0], cmp);
  for (int i = 0; i < 6; ++i) printf("%d%c", v[i], i == 5 ? '\n' : ' ');
  int n = snprintf(buf, sizeof buf, "%s=%d|%5.2f|%x", "sum", v[0] + v[5], 2.5 * v[1], 48879);
  puts(buf);
  printf("len %d argc %d last %s\n", n, argc, argv[argc - 1]);
  for (int k = 0; k < 3; ++k)
    printf("%s(%d) = %d via %d\n", opname[k], k + 5, apply(k, k + 5), optab[k](k + 5));
  puts("done");
  return v[2] & 0x3f;
}
