/* The driver of pads.S: each procedure's result without an exception, then
   a forced unwind from pd_throw through both, whose landing pads note the
   words they find; at the stack's end the notes are printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unwind.h>

int pd_quick(int k);
int pd_late(int k);

static int order[8], norder;
void pd_note(int *p) { order[norder++] = *p; }

static _Unwind_Reason_Code stop(int version, _Unwind_Action actions, _Unwind_Exception_Class cls,
                                struct _Unwind_Exception *e, struct _Unwind_Context *ctx, void *arg) {
  (void)version, (void)cls, (void)e, (void)ctx, (void)arg;
  if (actions & _UA_END_OF_STACK) {
    printf("pads");
    for (int k = 0; k < norder; k++) printf(" %d", order[k]);
    printf("\n");
    fflush(stdout);
    exit(0);
  }
  return _URC_NO_REASON;
}

static struct _Unwind_Exception ex;
static int throwing;
void pd_throw(int k) {
  memset(&ex, 0, sizeof ex);
  if (throwing) _Unwind_ForcedUnwind(&ex, stop, 0);
  (void)k;
}

int main(int argc, char **argv) {
  (void)argv;
  printf("quick %d %d late %d\n", pd_quick(0), pd_quick(argc + 2), pd_late(argc + 4));
  throwing = 1;
  printf("returned %d\n", pd_quick(argc + 6));
  return 1;
}
