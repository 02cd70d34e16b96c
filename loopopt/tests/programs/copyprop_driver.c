/* Whole program: copy and induction-variable propagation.  The procedures
 * of copyprop.u are called through guard stubs; the host build uses
 * copyprop_ref.c. */
#include <stdio.h>
#include <string.h>

#include "guard.h"

/* Runs each propagation procedure on a shared array and prints its return value with the array's
   contents. The calls go through the g_ stubs, and show prints and then clears the array, so each
   call starts from zeros. The report comes last, after all stubs have run. */
int copy1(int *, int);
int usebefore(int *, int);
int biv(int *, int);
int three(int *, int);
int notbiv(int *, int);
int nested(int *, int, int);
GUARDED(copy1)
GUARDED(usebefore)
GUARDED(biv)
GUARDED(three)
GUARDED(notbiv)
GUARDED(nested)

#ifndef __mips__
#include "copyprop_ref.c"
#endif

static int b[80];

/* Only nonzero elements are listed, so a stray store shows up as an extra index. */
static void show(const char *name, int r) {
  int i;
  printf("%s %d:", name, r);
  for (i = 0; i < 80; i++)
    if (b[i]) printf(" %d=%d", i, b[i]);
  printf("\n");
  memset(b, 0, sizeof b);
}

int main(void) {
  show("copy1", g_copy1(b, 4));
  show("copy1", g_copy1(b, -9));
  show("usebefore", g_usebefore(b, 30));
  show("biv", g_biv(b, 0));
  show("biv", g_biv(b, 3));
  show("three", g_three(b, 0));
  show("three", g_three(b, 5));
  show("notbiv", g_notbiv(b, 2));
  show("notbiv", g_notbiv(b, 1));
  show("nested", g_nested(b, 2, 3));
  show("nested", g_nested(b, -1, 7));
  guard_report();
  return 0;
}
