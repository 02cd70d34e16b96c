/* Whole program: calls worth integrating.  The procedures of inl.u are
 * called through guard stubs; the host build uses inl_ref.c. */
#include <stdio.h>

#include "guard.h"

int csum(int *, int);
int framecase(int);
int twosq(int, int);
int sqplus(int);
GUARDED(csum)
GUARDED(framecase)
GUARDED(twosq)
GUARDED(sqplus)

/* Called from inl.u. */
int c_add(int a, int b) { return a + b; }

#ifndef __mips__
#include "inl_ref.c"
#endif

int main(void) {
  int a[6] = {3, -4, 10, -1, 0, 7};
  printf("csum %d %d\n", g_csum(a, 6), g_csum(a, 0));
  printf("framecase %d %d\n", g_framecase(5), g_framecase(-20));
  printf("twosq %d %d\n", g_twosq(3, 4), g_twosq(-7, 0));
  printf("sqplus %d\n", g_sqplus(9));
  return 0;
}
