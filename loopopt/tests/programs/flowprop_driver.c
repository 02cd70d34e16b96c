/* Whole program: constants through the data flow.  The procedures of
 * flowprop.u are called through guard stubs; the host build uses
 * flowprop_ref.c. */
#include <stdio.h>

#include "guard.h"

int cond(int);
int sel(int);
int ptr(void);
GUARDED(cond)
GUARDED(sel)
GUARDED(ptr)

#ifndef __mips__
#include "flowprop_ref.c"
#endif

int main(void) {
  printf("cond %d %d %d\n", g_cond(1), g_cond(0), g_cond(-4));
  printf("sel %d %d %d %d\n", g_sel(0), g_sel(1), g_sel(7), g_sel(-1));
  printf("ptr %d\n", g_ptr());
  guard_report();
  return 0;
}
