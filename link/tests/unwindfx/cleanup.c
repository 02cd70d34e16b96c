/* Cleanups of -fexceptions C code run as _Unwind_ForcedUnwind takes the
   stack down through them: a frame of each shape between the thrower and
   main, its cleanup noted in order; at the stack's end the order is
   printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unwind.h>

static int order[8], norder;
static void note(int *p) { order[norder++] = *p; }

static _Unwind_Reason_Code stop(int version, _Unwind_Action actions, _Unwind_Exception_Class cls,
                                struct _Unwind_Exception *e, struct _Unwind_Context *ctx, void *arg) {
  (void)version, (void)cls, (void)e, (void)ctx, (void)arg;
  if (actions & _UA_END_OF_STACK) {
    printf("cleanups");
    for (int k = 0; k < norder; k++) printf(" %d", order[k]);
    printf("\n");
    fflush(stdout);
    exit(0);
  }
  return _URC_NO_REASON;
}

static struct _Unwind_Exception ex;
__attribute__((noinline)) void thrower(int k) {
  memset(&ex, 0, sizeof ex);
  if (k > 0) _Unwind_ForcedUnwind(&ex, stop, 0);
}
__attribute__((noinline)) int level4(int k) {
  int v __attribute__((cleanup(note))) = 4;
  volatile char big[100000];
  big[k] = 1;
  thrower(k);
  return v + big[k];
}
__attribute__((noinline)) int level3(int k) {
  int v __attribute__((cleanup(note))) = 3;
  volatile char big[40000];
  big[k] = 1;
  int r = level4(k);
  return v + big[k] + r;
}
__attribute__((noinline)) static int level2(int k) {
  int v __attribute__((cleanup(note))) = 2;
  int r = level3(k);
  return r + v;
}
__attribute__((noinline)) int level1(int k) {
  int v __attribute__((cleanup(note))) = 1;
  volatile int a[4];
  a[k & 3] = k;
  return level2(k) + v + a[k & 3];
}
int main(int argc, char **argv) {
  (void)argv;
  printf("returned %d\n", level1(argc));
  return 1;
}
