/* Ends one thread by pthread_exit and cancels another (HOW 0 or 1):
   the cleanups run innermost first. */
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>
#include "cleanup.h"
int main(void) {
  pthread_t t;
  void *res = 0;
  char c;
  if (pipe(ready) || pipe(never)) return 2;
  pthread_create(&t, 0, thread_main, (void *)(long)HOW);
  if (HOW == 1) {
    if (read(ready[0], &c, 1) != 1) return 2;
    pthread_cancel(t);
  }
  pthread_join(t, &res);
  printf("%s:%s (%s)\n", HOW ? "pthread_cancel" : "pthread_exit", trace,
         res == PTHREAD_CANCELED ? "cancelled" : "exited");
  return 0;
}
