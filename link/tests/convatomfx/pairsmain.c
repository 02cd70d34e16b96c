/*
 * Prints what the pr_ functions return, together with pr_rec[2] and pr_seen.
 */
#include <stdio.h>
int pr_cas(int, int), pr_wait(int *), pr_ret(int);
extern int pr_rec[3], pr_seen;
int main(void) {
  int a = pr_cas(7, 70), b = pr_cas(7, 71);
  printf("cas %d %d %d\n", a, b, pr_rec[2]);
  int w = 39;
  printf("wait %d\n", pr_wait(&w));
  /* Called ahead of printf, whose arguments have no fixed evaluation order. */
  a = pr_ret(100);
  printf("ret %d %d\n", a, pr_seen);
  return 0;
}
