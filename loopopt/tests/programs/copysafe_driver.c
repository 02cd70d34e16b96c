/* Whole program: copies and induction updates that must stay as written.
 * The procedures of copysafe.u are called through guard stubs; the host
 * build uses copysafe_ref.c. */
#include <stdio.h>
#include <string.h>

#include "guard.h"

int condasg(int *, int);
int inner(int *, int);
int arrcopy(int *, int);
int realchg(int *, int);
int condbiv(int *, int);
int labbiv(int *, int);
GUARDED(condasg)
GUARDED(inner)
GUARDED(arrcopy)
GUARDED(realchg)
GUARDED(condbiv)
GUARDED(labbiv)

#ifndef __mips__
#include "copysafe_ref.c"
#endif

static int b[40];

static void show(const char *name, int r) {
  int i;
  printf("%s %d:", name, r);
  for (i = 0; i < 40; i++)
    if (b[i]) printf(" %d=%d", i, b[i]);
  printf("\n");
  memset(b, 0, sizeof b);
}

int main(void) {
  int i;
  show("condasg", g_condasg(b, 4));
  show("condasg", g_condasg(b, 20));
  show("inner", g_inner(b, 5));
  show("inner", g_inner(b, 0));
  for (i = 0; i < 40; i++) b[i] = i * 3 + 1;
  show("arrcopy", g_arrcopy(b, 0));
  show("realchg", g_realchg(b, 6));
  show("condbiv", g_condbiv(b, 3));
  show("condbiv", g_condbiv(b, 12));
  show("labbiv", g_labbiv(b, 6));
  guard_report();
  return 0;
}
