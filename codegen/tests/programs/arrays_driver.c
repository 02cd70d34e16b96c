/* Whole program: loops over arrays.  The procedures of arrays.u are
 * called through guard stubs; the host build uses arrays_ref.c. */
#include <stdio.h>

#include "guard.h"

int sum_array(int *, int);
void scale(int *, int, int);
int max_index(int *, int);
void prefix(int *, int);
int squares(int);
int dot(int *, int *, int);
int trace(int *, int);
GUARDED(sum_array)
GUARDED(scale)
GUARDED(max_index)
GUARDED(prefix)
GUARDED(squares)
GUARDED(dot)
GUARDED(trace)

#ifndef __mips__
#include "arrays_ref.c"
#endif

static void show(const char *what, int *a, int n) {
  printf("%s", what);
  for (int i = 0; i < n; i++) printf(" %d", a[i]);
  printf("\n");
}

int main(void) {
  int a[10] = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3};
  int b[10] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8};
  int m[16];
  /* Every element is 3i - 7, so the 4 by 4 diagonal m[0], m[5], m[10], m[15] sums to 62 and the 3
     by 3 one, m[0], m[4], m[8], to 15. */
  for (int i = 0; i < 16; i++) m[i] = i * 3 - 7;
  printf("sum %d %d %d\n", g_sum_array(a, 10), g_sum_array(a, 1), g_sum_array(a, 0));
  /* b holds its maximum 8 at 3, 5, 7 and 9; the expected 3 shows that the first one wins. */
  printf("max_index %d %d %d\n", g_max_index(a, 10), g_max_index(b, 10), g_max_index(a, 1));
  printf("dot %d %d\n", g_dot(a, b, 10), g_dot(b, b, 7));
  printf("trace %d %d\n", g_trace(m, 4), g_trace(m, 3));
  printf("squares %d %d %d\n", g_squares(16), g_squares(5), g_squares(0));
  /* From here the calls change the arrays in place, so they must follow the printouts that read
     the initial values. */
  g_scale(a, 10, -3);
  show("scale", a, 10);
  g_prefix(b, 10);
  show("prefix", b, 10);
  /* With one element there is nothing to add, so the running sums 2 9 10 must survive. */
  g_prefix(b, 1);
  show("prefix1", b, 3);
  guard_report();
  return 0;
}
