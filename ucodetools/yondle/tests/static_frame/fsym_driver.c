/* Whole program: a callee reading a static initialised in its file.  The
 * host build uses fsym_ref.c. */
#include <stdio.h>

#include "guard.h"

int usebase(int);
GUARDED(usebase)

#ifndef __mips__
#include "fsym_ref.c"
#endif

int main(void) {
  printf("usebase %d %d\n", g_usebase(7), g_usebase(-1500));
  return 0;
}
