/* Whole program: the DO loops of doshapes.u (generated with it). */
#include <stdio.h>

#include "guard.h"

/* Calls every loop procedure with arguments chosen to give many passes, one pass or none, and
   prints the results. Each result folds in the final index values, so a wrong exit value shows as
   well as a wrong sum. Only search takes an array, which it reads without changing. */
int steps(int);
GUARDED(steps)
int zero(int);
GUARDED(zero)
int nest1(int);
GUARDED(nest1)
int nest2(int);
GUARDED(nest2)
int params(int, int, int);
GUARDED(params)
int movinglo(int);
GUARDED(movinglo)
int forty(int);
GUARDED(forty)
int search(int *, int, int);
GUARDED(search)

#ifndef __mips__
#include "doshapes_ref.c"
#endif

int main(void) {
  int a[8] = {4, 8, 15, 16, 23, 42, 8, 1};
  printf("steps(10) %d\n", g_steps(10));
  printf("steps(1) %d\n", g_steps(1));
  printf("steps(0) %d\n", g_steps(0));
  printf("steps(-3) %d\n", g_steps(-3));
  printf("steps(7) %d\n", g_steps(7));
  printf("zero(0) %d\n", g_zero(0));
  printf("zero(3) %d\n", g_zero(3));
  printf("zero(9) %d\n", g_zero(9));
  printf("nest1(4) %d\n", g_nest1(4));
  printf("nest1(0) %d\n", g_nest1(0));
  printf("nest1(1) %d\n", g_nest1(1));
  printf("nest2(5) %d\n", g_nest2(5));
  printf("nest2(0) %d\n", g_nest2(0));
  printf("nest2(2) %d\n", g_nest2(2));
  printf("params %d %d %d\n", g_params(20, 0, 1), g_params(1, 0, 1), g_params(2, 9, 9));
  printf("movinglo(1) %d\n", g_movinglo(1));
  printf("movinglo(17) %d\n", g_movinglo(17));
  printf("movinglo(30) %d\n", g_movinglo(30));
  printf("forty(3) %d\n", g_forty(3));
  printf("forty(0) %d\n", g_forty(0));
  printf("forty(6) %d\n", g_forty(6));
  /* The value 8 occurs at 1 and 6, and the first match gives 101. The missing 99 gives -92, and
     the empty range gives -100. */
  printf("search %d %d %d %d\n", g_search(a, 8, 8), g_search(a, 8, 1), g_search(a, 8, 99), g_search(a, 0, 4));
  guard_report();
  return 0;
}
