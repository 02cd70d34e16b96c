/* Whole program: DO loops.  The procedures of doloops.u are called through
 * guard stubs; the host build uses doloops_ref.c. */
#include <stdio.h>

#include "guard.h"

int sum_to(int);
int step2(void);
int down(int);
int never(void);
int grid(int *, int);
GUARDED(sum_to)
GUARDED(step2)
GUARDED(down)
GUARDED(never)
GUARDED(grid)

#ifndef __mips__
#include "doloops_ref.c"
#endif

int main(void) {
  int a[40];
  printf("sum_to %d %d %d %d\n", g_sum_to(10), g_sum_to(1), g_sum_to(0), g_sum_to(-3));
  printf("step2 %d\n", g_step2());
  printf("down %d %d %d %d\n", g_down(5), g_down(1), g_down(0), g_down(30));
  printf("never %d\n", g_never());
  for (int k = 0; k < 40; k++) a[k] = k * 5 - 11;
  printf("grid %d", g_grid(a, 4));
  printf(" %d", g_grid(a, 1));
  printf(" %d\n", g_grid(a, 0));
  for (int k = 0; k < 40; k++) printf(" %d", a[k]);
  printf("\n");
  guard_report();
  return 0;
}
