/* d2 is the last procedure of .text (-fno-toplevel-reorder) and ends with
   its landing pad: `jal _Unwind_Resume` with `move a0,s0` in its delay slot
   (gcc -O2 -fexceptions).  pthread_exit unwinds d3, d2 (cleanup c2) and d1
   (cleanup c1): a frame description that stops before the call leaves c1
   unrun. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>
static char trace[128];
volatile int sink;
static void cl(int *p) { char b[4] = { 'c', (char)('0' + *p), ' ', 0 }; strcat(trace, b); }
__attribute__((noinline)) void d3(int how) { if (how) pthread_exit(0); sink = how; }
void d2(int how);
__attribute__((noinline)) void d1(int how) { int x __attribute__((cleanup(cl))) = 1; d2(how); }
static void *thr(void *a) { d1(1); return a; }
int main(void) { pthread_t t; pthread_create(&t, 0, thr, 0); pthread_join(t, 0); printf("cleanups: %s\n", trace); return 0; }
__attribute__((noinline)) void d2(int how) { int x __attribute__((cleanup(cl))) = 2; d3(how); }
