/* Whole program: a case-heavy routine.  The procedures of cases.u are
 * called through guard stubs; the host build uses cases_ref.c. */
#include <stdio.h>

#include "guard.h"

int classify(int);
int score(char *);
int month_days(int, int);
int masked(int);
int tails(int, int);
GUARDED(classify)
GUARDED(score)
GUARDED(month_days)
GUARDED(masked)
GUARDED(tails)

#ifndef __mips__
#include "cases_ref.c"
#endif

int main(void) {
  printf("classify");
  for (int c = -3; c <= 12; c++) printf(" %d", g_classify(c));
  printf(" %d %d\n", g_classify(0x7fffffff), g_classify(-0x7fffffff - 1));
  printf("score %d %d %d\n", g_score("quixotic jukebox jazz!"), g_score("Queue? yes. Zzz`{"), g_score(""));
  printf("month_days");
  for (int m = -1; m <= 14; m++) printf(" %d/%d", g_month_days(m, 0), g_month_days(m, 1));
  printf("\nmasked");
  for (int x = -9; x <= 17; x++) printf(" %d", g_masked(x));
  printf("\ntails");
  for (int c = 0; c <= 4; c++) printf(" %d", g_tails(c, 11 * c - 20));
  printf("\n");
  guard_report();
  return 0;
}
