/* Walks the stack from cb with _Unwind_Backtrace, naming each frame by the
   start of the code its FDE covers, up to main; and counts backtrace()'s
   frames. */
#include <execinfo.h>
#include <stdio.h>
#include <string.h>
#include <unwind.h>
#include "backtrace.h"
#define P __attribute__((noipa))
volatile int sink;
static const void *procs[10];
static const char *const names[10] = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "cb", "p1", "main"};
static char walked[128];
static int done;

static _Unwind_Reason_Code step(struct _Unwind_Context *ctx, void *arg) {
  const void *start = (const void *)_Unwind_GetRegionStart(ctx);
  const char *name = "?";
  (void)arg;
  if (done) return _URC_NO_REASON;
  for (int k = 0; k < 10; ++k)
    if (procs[k] == start) name = names[k];
  /* The frame of _Unwind_Backtrace's caller's callee (the walker) first. */
  if (strlen(walked) + 8 < sizeof walked) {
    strcat(walked, " ");
    strcat(walked, name);
  }
  if (strcmp(name, "main") == 0) done = 1;
  return _URC_NO_REASON;
}

P void cb(int x) {
  void *pcs[64];
  int n = backtrace(pcs, 64);
  _Unwind_Backtrace(step, 0);
  printf("frames:%s\n", walked);
  printf("backtrace() reaches main: %s\n", n >= 11 ? "yes" : "no");
  sink = x;
}
P int p1(int x) { int r = l1(cb, x); sink += r; return r + 1; }
int main(void) {
  lib_procs(procs);
  procs[7] = (const void *)cb, procs[8] = (const void *)p1, procs[9] = (const void *)main;
  int r = p1(1);
  printf("result %d\n", r - sink > 0);
  return 0;
}
