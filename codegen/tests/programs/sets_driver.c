/* Whole program: sets.  The procedures of sets.u are called through guard
 * stubs; the host build uses sets_ref.c. */
#include <stdio.h>

#include "guard.h"

/* Calls each set procedure with ordinary and edge arguments through its g_ name and prints the
   results. Without __mips__, sets_ref.c supplies the procedures. guard_report comes after the last
   call. */
int wset(int, int, int, int);
int primes(int, int *);
int mix(int, int);
int subset(int, int);
int wsubset(int, int);
GUARDED(wset)
GUARDED(primes)
GUARDED(mix)
GUARDED(subset)
GUARDED(wsubset)

#ifndef __mips__
#include "sets_ref.c"
#endif

int main(void) {
  int sum = 0;
  printf("wset %d %d %d %d\n", g_wset(3, 9, 20, 5), g_wset(0, 31, 0, 31), g_wset(10, 4, 31, 0), g_wset(7, 7, 7, 7));
  /* The call is a statement of its own because sum has to be written before printf's arguments
     read it. */
  int c = g_primes(127, &sum);
  printf("primes %d %d", c, sum);
  c = g_primes(30, &sum);
  printf(" %d %d", c, sum);
  c = g_primes(2, &sum);
  printf(" %d %d\n", c, sum);
  printf("mix %d %d %d\n", g_mix(0, 35), g_mix(60, 0), g_mix(87, 100));
  printf("subset %d %d %d %d\n", g_subset(10, 5), g_subset(30, 5), g_subset(100, 90), g_subset(3, 3));
  printf("wsubset %d %d %d\n", g_wsubset(10, 5), g_wsubset(2, 8), g_wsubset(0, 0));
  guard_report();
  return 0;
}
