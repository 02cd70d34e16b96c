/* Thread cancellation unwinds the cancelled thread through its procedures,
   running the cleanups of -fexceptions C code on the way. */
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

static int order[8], norder;
static volatile int started;
static void note(int *p) { order[norder++] = *p; }

__attribute__((noinline)) static int inner(int k) {
  int v __attribute__((cleanup(note))) = 2;
  volatile char pad[64];
  pad[k] = 1;
  started = 1;
  for (;;) {
    pthread_testcancel();
    usleep(1000);
  }
  return v + pad[k];
}
static void *worker(void *arg) {
  int v __attribute__((cleanup(note))) = 1;
  inner((int)(long)arg);
  return (void *)(long)v;
}
int main(void) {
  pthread_t t;
  if (pthread_create(&t, 0, worker, (void *)3)) return 2;
  while (!started) usleep(1000);
  pthread_cancel(t);
  void *res;
  pthread_join(t, &res);
  printf("%s, cleanups", res == PTHREAD_CANCELED ? "cancelled" : "not cancelled");
  for (int k = 0; k < norder; k++) printf(" %d", order[k]);
  printf("\n");
  return 0;
}
