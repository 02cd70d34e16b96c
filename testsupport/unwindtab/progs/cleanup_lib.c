/*
 * Nests two kinds of cleanup around the call that ends the thread, each adding its mark to trace:
 * " c3 p2 c1".
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "cleanup.h"
#define P __attribute__((noipa))
char trace[256];
int ready[2], never[2];
volatile int lib_sink;
static void note(int kind, int n) {
  char b[8];
  snprintf(b, sizeof b, " %c%d", kind, n);
  strcat(trace, b);
}
static void cl(int *p) { note('c', *p); }
static void pcl(void *a) { note('p', (int)(long)a); }
P void d4(int how) {
  if (how == 0) pthread_exit(0);
  char c = 1;
  /* Tells the main thread that every cleanup is in place. */
  if (write(ready[1], &c, 1) != 1) return;
  /* read is a cancellation point, so a pending cancel acts here. */
  for (;;) (void)read(never[0], &c, 1);
}
P void d3(int how) { int x __attribute__((cleanup(cl))) = 3; d4(how); lib_sink = x; }
P void d2(int how) {
  pthread_cleanup_push(pcl, (void *)2);
  d3(how);
  lib_sink += how;
  /* 0 drops the handler without running it on a normal return. */
  pthread_cleanup_pop(0);
}
P void d1(int how) { int x __attribute__((cleanup(cl))) = 1; d2(how); lib_sink = x; }
void *thread_main(void *how) { d1((int)(long)how); return 0; }
