/* Whole program: a nested procedure reading its parent's local through the
 * static link, integrated into the parent.  The host build uses nest_ref.c. */
#include <stdio.h>

#include "guard.h"

int outer(int);
GUARDED(outer)

#ifndef __mips__
#include "nest_ref.c"
#endif

int main(void) {
  printf("outer %d %d\n", g_outer(3), g_outer(-40));
  return 0;
}
