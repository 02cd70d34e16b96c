/* Whole program: promoted reference formals.  top of lang2.u is called
 * through a guard stub; the host build uses lang2_ref.c. */
#include <stdio.h>

#include "guard.h"

int top(int);
GUARDED(top)

#ifndef __mips__
#include "lang2_ref.c"
#endif

int main(void) {
  printf("top %d %d %d\n", g_top(5), g_top(-3), g_top(0));
  return 0;
}
