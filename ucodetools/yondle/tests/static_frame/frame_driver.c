/* Whole program: a helper with a local array integrated into a caller with
 * a small frame.  The host build uses frame_ref.c. */
#include <stdio.h>

#include "guard.h"

int framecall(int);
GUARDED(framecall)

/* Called from frame.u.  Compiled without optimisation (as the run harness
 * does), it stores its four argument registers into its caller's argument
 * area before it reads the array: an array placed there reads wrong. */
int c_sum4(int *p, int a, int b, int c) {
  return p[0] * 1000 + p[1] * 100 + p[2] * 10 + p[3] + a + b + c;
}

#ifndef __mips__
#include "frame_ref.c"
#endif

int main(void) {
  printf("framecall %d %d\n", g_framecall(5), g_framecall(-3));
  return 0;
}
