/* Whole program: the loop nests of unroll.u (generated with it). */
#include <stdio.h>

#include "guard.h"

/* Where __mips__ is defined, unroll_ref.c is left out and these prototypes bind to definitions
   linked in from elsewhere; on other targets they match the C bodies included below. */
int u10(int *, int *, int *, int);
GUARDED(u10)
int u8(int *, int *, int *, int);
GUARDED(u8)
int u9(int *, int *, int *, int);
GUARDED(u9)
int un(int *, int *, int *, int);
GUARDED(un)
int u40(int *, int *, int *, int);
GUARDED(u40)
int u50(int *, int *, int *, int);
GUARDED(u50)
int udist(int *, int *, int *, int);
GUARDED(udist)
int ustep(int *, int *, int *, int);
GUARDED(ustep)

#ifndef __mips__
#include "unroll_ref.c"
#endif

static int a[1728], b[1728], c[1728];

/* The three patterns are written out again in show's comparison, so a changed formula needs the
   same change there, or untouched elements print as changed. For i = 9 the values are a = 2, b =
   45 % 11 - 3 = -2 and c = 1. */
static void fill(void) {
  int i;
  for (i = 0; i < 1728; i++) { a[i] = i % 7; b[i] = (i * 5) % 11 - 3; c[i] = i % 4; }
}

/* Prints one line per call: name, n and result, then the elements that differ from fill's pattern.
   With the C bodies, udist at n = 4 gives "udist(4) = 5 a: 2=1 3=2 4=2 5=3". */
static void show(const char *name, int n, int r) {
  int i, *arrays[3] = {a, b, c};
  const char *names = "abc";
  int k;
  printf("%s(%d) = %d", name, n, r);
  for (k = 0; k < 3; k++) {
    int any = 0;
    /* The scan covers the whole array, so a store beyond the loop's range but inside the array
       shows up too. A store of the pattern's own value does not: u10 sets a[0] to -3 + 3 = 0,
       which fill had put there already. */
    for (i = 0; i < 1728; i++)
      if (arrays[k][i] != (k == 0 ? i % 7 : k == 1 ? (i * 5) % 11 - 3 : i % 4)) {
        /* The letter is printed once, before the first difference, so an unchanged array adds
           nothing to the line. */
        if (!any) printf(" %c:", names[k]);
        any = 1;
        printf(" %d=%d", i, arrays[k][i]);
      }
  }
  printf("\n");
}

/* The eight procedures each run with n from 0 to 9. They share the arrays, so fill has to come
   before each call; otherwise show would also report what earlier calls stored. The g_ call is an
   argument of show and so has finished before show reads the arrays. */
int main(void) {
  fill();
  show("u10", 0, g_u10(a, b, c, 0));
  fill();
  show("u10", 1, g_u10(a, b, c, 1));
  fill();
  show("u10", 2, g_u10(a, b, c, 2));
  fill();
  show("u10", 3, g_u10(a, b, c, 3));
  fill();
  show("u10", 4, g_u10(a, b, c, 4));
  fill();
  show("u10", 5, g_u10(a, b, c, 5));
  fill();
  show("u10", 6, g_u10(a, b, c, 6));
  fill();
  show("u10", 7, g_u10(a, b, c, 7));
  fill();
  show("u10", 8, g_u10(a, b, c, 8));
  fill();
  show("u10", 9, g_u10(a, b, c, 9));
  fill();
  show("u8", 0, g_u8(a, b, c, 0));
  fill();
  show("u8", 1, g_u8(a, b, c, 1));
  fill();
  show("u8", 2, g_u8(a, b, c, 2));
  fill();
  show("u8", 3, g_u8(a, b, c, 3));
  fill();
  show("u8", 4, g_u8(a, b, c, 4));
  fill();
  show("u8", 5, g_u8(a, b, c, 5));
  fill();
  show("u8", 6, g_u8(a, b, c, 6));
  fill();
  show("u8", 7, g_u8(a, b, c, 7));
  fill();
  show("u8", 8, g_u8(a, b, c, 8));
  fill();
  show("u8", 9, g_u8(a, b, c, 9));
  fill();
  show("u9", 0, g_u9(a, b, c, 0));
  fill();
  show("u9", 1, g_u9(a, b, c, 1));
  fill();
  show("u9", 2, g_u9(a, b, c, 2));
  fill();
  show("u9", 3, g_u9(a, b, c, 3));
  fill();
  show("u9", 4, g_u9(a, b, c, 4));
  fill();
  show("u9", 5, g_u9(a, b, c, 5));
  fill();
  show("u9", 6, g_u9(a, b, c, 6));
  fill();
  show("u9", 7, g_u9(a, b, c, 7));
  fill();
  show("u9", 8, g_u9(a, b, c, 8));
  fill();
  show("u9", 9, g_u9(a, b, c, 9));
  fill();
  /* From here n can set the trip count: in the C body, 0 makes no trip, changes no element and
     returns 1. */
  show("un", 0, g_un(a, b, c, 0));
  fill();
  show("un", 1, g_un(a, b, c, 1));
  fill();
  show("un", 2, g_un(a, b, c, 2));
  fill();
  show("un", 3, g_un(a, b, c, 3));
  fill();
  show("un", 4, g_un(a, b, c, 4));
  fill();
  show("un", 5, g_un(a, b, c, 5));
  fill();
  show("un", 6, g_un(a, b, c, 6));
  fill();
  show("un", 7, g_un(a, b, c, 7));
  fill();
  show("un", 8, g_un(a, b, c, 8));
  fill();
  show("un", 9, g_un(a, b, c, 9));
  fill();
  show("u40", 0, g_u40(a, b, c, 0));
  fill();
  show("u40", 1, g_u40(a, b, c, 1));
  fill();
  show("u40", 2, g_u40(a, b, c, 2));
  fill();
  show("u40", 3, g_u40(a, b, c, 3));
  fill();
  show("u40", 4, g_u40(a, b, c, 4));
  fill();
  show("u40", 5, g_u40(a, b, c, 5));
  fill();
  show("u40", 6, g_u40(a, b, c, 6));
  fill();
  show("u40", 7, g_u40(a, b, c, 7));
  fill();
  show("u40", 8, g_u40(a, b, c, 8));
  fill();
  show("u40", 9, g_u40(a, b, c, 9));
  fill();
  show("u50", 0, g_u50(a, b, c, 0));
  fill();
  show("u50", 1, g_u50(a, b, c, 1));
  fill();
  show("u50", 2, g_u50(a, b, c, 2));
  fill();
  show("u50", 3, g_u50(a, b, c, 3));
  fill();
  show("u50", 4, g_u50(a, b, c, 4));
  fill();
  show("u50", 5, g_u50(a, b, c, 5));
  fill();
  show("u50", 6, g_u50(a, b, c, 6));
  fill();
  show("u50", 7, g_u50(a, b, c, 7));
  fill();
  show("u50", 8, g_u50(a, b, c, 8));
  fill();
  show("u50", 9, g_u50(a, b, c, 9));
  fill();
  show("udist", 0, g_udist(a, b, c, 0));
  fill();
  show("udist", 1, g_udist(a, b, c, 1));
  fill();
  show("udist", 2, g_udist(a, b, c, 2));
  fill();
  show("udist", 3, g_udist(a, b, c, 3));
  fill();
  show("udist", 4, g_udist(a, b, c, 4));
  fill();
  show("udist", 5, g_udist(a, b, c, 5));
  fill();
  show("udist", 6, g_udist(a, b, c, 6));
  fill();
  show("udist", 7, g_udist(a, b, c, 7));
  fill();
  show("udist", 8, g_udist(a, b, c, 8));
  fill();
  show("udist", 9, g_udist(a, b, c, 9));
  fill();
  show("ustep", 0, g_ustep(a, b, c, 0));
  fill();
  show("ustep", 1, g_ustep(a, b, c, 1));
  fill();
  show("ustep", 2, g_ustep(a, b, c, 2));
  fill();
  show("ustep", 3, g_ustep(a, b, c, 3));
  fill();
  show("ustep", 4, g_ustep(a, b, c, 4));
  fill();
  show("ustep", 5, g_ustep(a, b, c, 5));
  fill();
  show("ustep", 6, g_ustep(a, b, c, 6));
  fill();
  show("ustep", 7, g_ustep(a, b, c, 7));
  fill();
  show("ustep", 8, g_ustep(a, b, c, 8));
  fill();
  show("ustep", 9, g_ustep(a, b, c, 9));
  guard_report();
  return 0;
}
