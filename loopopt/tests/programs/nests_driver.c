/* Whole program: the loop nests of nests.u (generated with it). */
#include <stdio.h>

#include "guard.h"

/* The g_ names called in main are declared nowhere else here, so each procedure needs both its
   prototype and its GUARDED line. */
int cache43(int *, int *, int *, int);
GUARDED(cache43)
int cache4n(int *, int *, int *, int);
GUARDED(cache4n)
int regred(int *, int *, int *, int);
GUARDED(regred)
int dist2(int *, int *, int *, int);
GUARDED(dist2)
int equal(int *, int *, int *, int);
GUARDED(equal)
int tri2(int *, int *, int *, int);
GUARDED(tri2)
int tri3(int *, int *, int *, int);
GUARDED(tri3)
int deep3(int *, int *, int *, int);
GUARDED(deep3)
int interv(int *, int *, int *, int);
GUARDED(interv)
int lines(int *, int *, int *, int);
GUARDED(lines)
int guarded(int *, int *, int *, int);
GUARDED(guarded)
int pingpong(int *, int *, int *, int);
GUARDED(pingpong)
int two(int *, int *, int *, int);
GUARDED(two)
int ignored(int *, int *, int *, int);
GUARDED(ignored)
int recur(int *, int *, int *, int);
GUARDED(recur)
int backw(int *, int *, int *, int);
GUARDED(backw)
int redc(int *, int *, int *, int);
GUARDED(redc)
int redn(int *, int *, int *, int);
GUARDED(redn)
int redread(int *, int *, int *, int);
GUARDED(redread)
int recur2(int *, int *, int *, int);
GUARDED(recur2)
int again(int *, int *, int *, int);
GUARDED(again)
int inb1(int *, int *, int *, int);
GUARDED(inb1)
int inb2(int *, int *, int *, int);
GUARDED(inb2)
int inb3(int *, int *, int *, int);
GUARDED(inb3)
int inb4(int *, int *, int *, int);
GUARDED(inb4)
int indout(int *, int *, int *, int);
GUARDED(indout)
int indtrue(int *, int *, int *, int);
GUARDED(indtrue)
int indin(int *, int *, int *, int);
GUARDED(indin)
int deadrd(int *, int *, int *, int);
GUARDED(deadrd)
int between(int *, int *, int *, int);
GUARDED(between)
int budget33(int *, int *, int *, int);
GUARDED(budget33)
int budget32(int *, int *, int *, int);
GUARDED(budget32)
int inb5(int *, int *, int *, int);
GUARDED(inb5)
int budgetf(int *, int *, int *, int, float *);
/* budgetf is the one procedure with a fifth parameter, the float array, so its guarded call passes
   f as well. */
GUARDED(budgetf)

#ifndef __mips__
#include "nests_ref.c"
#endif

static int a[1728], b[1728], c[1728];
/* 1728 is 12 * 12 * 12: the nests use strides of 1, 12 and 144 for their first, second and third
   subscripts. Static storage also keeps these arrays off the stack. */
static float f[1728];

/* Puts all four arrays back to patterns that depend on the index alone. At i = 9 they are a = 2, b
   = 45 % 11 - 3 = -2, c = 1 and f = 4. show recomputes the same formulas to find changes, so a
   pattern altered here must be altered there too. */
static void fill(void) {
  int i;
  for (i = 0; i < 1728; i++) { a[i] = i % 7; b[i] = (i * 5) % 11 - 3; c[i] = i % 4; f[i] = (float)(i % 5); }
}

/* Prints the result and then just the elements that differ from what fill stored. A store that
   happens to write the old value back is therefore invisible: budgetf sets f[1] to f[5] to 1 to 5,
   but only 5=5 is printed, since the first four held those values already. */
static void show(const char *name, int n, int r) {
  /* The order a, b, c must match both the letters in names and the choice of formula by k in the
     comparison below. */
  int i, *arrays[3] = {a, b, c};
  const char *names = "abc";
  int k;
  printf("%s(%d) = %d", name, n, r);
  for (k = 0; k < 3; k++) {
    /* Reset for each array, so that the label appears once before its first changed element, and
       not at all if nothing changed. */
    int any = 0;
    for (i = 0; i < 1728; i++)
      if (arrays[k][i] != (k == 0 ? i % 7 : k == 1 ? (i * 5) % 11 - 3 : i % 4)) {
        if (!any) printf(" %c:", names[k]);
        any = 1;
        printf(" %d=%d", i, arrays[k][i]);
      }
  }
  /* From here k is no longer an array index but the flag that the f label has been printed. */
  k = 0;
  for (i = 0; i < 1728; i++)
    if (f[i] != (float)(i % 5)) {
      if (!k) printf(" f:");
      k = 1;
      /* The cast drops any fraction. Nothing is lost with budgetf, which adds 1 to whole numbers. */
      printf(" %d=%d", i, (int)f[i]);
    }
  /* Ends the line even when no element changed, so each call gives exactly one line of output. */
  printf("\n");
}

/* Runs each procedure with n = 0, 3 and 8. The procedures work in place, so fill must come before
   each call, or the changes of the previous one would be reported again. */
int main(void) {
  fill();
  /* The guarded call is an argument, so it has finished before the body of show looks at the
     arrays. The loops leave i = 5 and j = 4, which gives 504 for each n. */
  show("cache43", 0, g_cache43(a, b, c, 0));
  fill();
  show("cache43", 3, g_cache43(a, b, c, 3));
  fill();
  show("cache43", 8, g_cache43(a, b, c, 8));
  fill();
  /* With n = 0 the inner loop never runs: no element changes and the result is 501, from i = 5 and
     j = 1. */
  show("cache4n", 0, g_cache4n(a, b, c, 0));
  fill();
  show("cache4n", 3, g_cache4n(a, b, c, 3));
  fill();
  show("cache4n", 8, g_cache4n(a, b, c, 8));
  fill();
  show("regred", 0, g_regred(a, b, c, 0));
  fill();
  show("regred", 3, g_regred(a, b, c, 3));
  fill();
  show("regred", 8, g_regred(a, b, c, 8));
  fill();
  show("dist2", 0, g_dist2(a, b, c, 0));
  fill();
  show("dist2", 3, g_dist2(a, b, c, 3));
  fill();
  show("dist2", 8, g_dist2(a, b, c, 8));
  fill();
  show("equal", 0, g_equal(a, b, c, 0));
  fill();
  show("equal", 3, g_equal(a, b, c, 3));
  fill();
  show("equal", 8, g_equal(a, b, c, 8));
  fill();
  show("tri2", 0, g_tri2(a, b, c, 0));
  fill();
  show("tri2", 3, g_tri2(a, b, c, 3));
  fill();
  show("tri2", 8, g_tri2(a, b, c, 8));
  fill();
  show("tri3", 0, g_tri3(a, b, c, 0));
  fill();
  show("tri3", 3, g_tri3(a, b, c, 3));
  fill();
  show("tri3", 8, g_tri3(a, b, c, 8));
  fill();
  show("deep3", 0, g_deep3(a, b, c, 0));
  fill();
  show("deep3", 3, g_deep3(a, b, c, 3));
  fill();
  show("deep3", 8, g_deep3(a, b, c, 8));
  fill();
  show("interv", 0, g_interv(a, b, c, 0));
  fill();
  show("interv", 3, g_interv(a, b, c, 3));
  fill();
  show("interv", 8, g_interv(a, b, c, 8));
  fill();
  show("lines", 0, g_lines(a, b, c, 0));
  fill();
  show("lines", 3, g_lines(a, b, c, 3));
  fill();
  show("lines", 8, g_lines(a, b, c, 8));
  fill();
  show("guarded", 0, g_guarded(a, b, c, 0));
  fill();
  show("guarded", 3, g_guarded(a, b, c, 3));
  fill();
  show("guarded", 8, g_guarded(a, b, c, 8));
  fill();
  show("pingpong", 0, g_pingpong(a, b, c, 0));
  fill();
  show("pingpong", 3, g_pingpong(a, b, c, 3));
  fill();
  show("pingpong", 8, g_pingpong(a, b, c, 8));
  fill();
  /* The inner loop of two starts at 3, so n = 0 does nothing, n = 3 makes one pass for each i and
     n = 8 makes six. */
  show("two", 0, g_two(a, b, c, 0));
  fill();
  show("two", 3, g_two(a, b, c, 3));
  fill();
  show("two", 8, g_two(a, b, c, 8));
  fill();
  /* ignored and again leave early for n above 100, a path these values of n do not take. */
  show("ignored", 0, g_ignored(a, b, c, 0));
  fill();
  show("ignored", 3, g_ignored(a, b, c, 3));
  fill();
  show("ignored", 8, g_ignored(a, b, c, 8));
  fill();
  show("recur", 0, g_recur(a, b, c, 0));
  fill();
  show("recur", 3, g_recur(a, b, c, 3));
  fill();
  show("recur", 8, g_recur(a, b, c, 8));
  fill();
  show("backw", 0, g_backw(a, b, c, 0));
  fill();
  show("backw", 3, g_backw(a, b, c, 3));
  fill();
  show("backw", 8, g_backw(a, b, c, 8));
  fill();
  show("redc", 0, g_redc(a, b, c, 0));
  fill();
  show("redc", 3, g_redc(a, b, c, 3));
  fill();
  show("redc", 8, g_redc(a, b, c, 8));
  fill();
  show("redn", 0, g_redn(a, b, c, 0));
  fill();
  show("redn", 3, g_redn(a, b, c, 3));
  fill();
  show("redn", 8, g_redn(a, b, c, 8));
  fill();
  show("redread", 0, g_redread(a, b, c, 0));
  fill();
  show("redread", 3, g_redread(a, b, c, 3));
  fill();
  show("redread", 8, g_redread(a, b, c, 8));
  fill();
  show("recur2", 0, g_recur2(a, b, c, 0));
  fill();
  show("recur2", 3, g_recur2(a, b, c, 3));
  fill();
  show("recur2", 8, g_recur2(a, b, c, 8));
  fill();
  show("again", 0, g_again(a, b, c, 0));
  fill();
  show("again", 3, g_again(a, b, c, 3));
  fill();
  show("again", 8, g_again(a, b, c, 8));
  fill();
  show("inb1", 0, g_inb1(a, b, c, 0));
  fill();
  show("inb1", 3, g_inb1(a, b, c, 3));
  fill();
  show("inb1", 8, g_inb1(a, b, c, 8));
  fill();
  show("inb2", 0, g_inb2(a, b, c, 0));
  fill();
  show("inb2", 3, g_inb2(a, b, c, 3));
  fill();
  show("inb2", 8, g_inb2(a, b, c, 8));
  fill();
  show("inb3", 0, g_inb3(a, b, c, 0));
  fill();
  show("inb3", 3, g_inb3(a, b, c, 3));
  fill();
  show("inb3", 8, g_inb3(a, b, c, 8));
  fill();
  show("inb4", 0, g_inb4(a, b, c, 0));
  fill();
  show("inb4", 3, g_inb4(a, b, c, 3));
  fill();
  show("inb4", 8, g_inb4(a, b, c, 8));
  fill();
  show("indout", 0, g_indout(a, b, c, 0));
  fill();
  show("indout", 3, g_indout(a, b, c, 3));
  fill();
  show("indout", 8, g_indout(a, b, c, 8));
  fill();
  show("indtrue", 0, g_indtrue(a, b, c, 0));
  fill();
  show("indtrue", 3, g_indtrue(a, b, c, 3));
  fill();
  show("indtrue", 8, g_indtrue(a, b, c, 8));
  fill();
  show("indin", 0, g_indin(a, b, c, 0));
  fill();
  show("indin", 3, g_indin(a, b, c, 3));
  fill();
  show("indin", 8, g_indin(a, b, c, 8));
  fill();
  show("deadrd", 0, g_deadrd(a, b, c, 0));
  fill();
  show("deadrd", 3, g_deadrd(a, b, c, 3));
  fill();
  show("deadrd", 8, g_deadrd(a, b, c, 8));
  fill();
  /* Here n picks the element that between overwrites: a[0] and a[3] lie among the six its loop
     visits, a[8] does not. */
  show("between", 0, g_between(a, b, c, 0));
  fill();
  show("between", 3, g_between(a, b, c, 3));
  fill();
  show("between", 8, g_between(a, b, c, 8));
  fill();
  /* n is not used by budget33, so its three lines differ only in the number in parentheses. The
     same holds for budget32 and budgetf. */
  show("budget33", 0, g_budget33(a, b, c, 0));
  fill();
  show("budget33", 3, g_budget33(a, b, c, 3));
  fill();
  show("budget33", 8, g_budget33(a, b, c, 8));
  fill();
  show("budget32", 0, g_budget32(a, b, c, 0));
  fill();
  show("budget32", 3, g_budget32(a, b, c, 3));
  fill();
  show("budget32", 8, g_budget32(a, b, c, 8));
  fill();
  show("inb5", 0, g_inb5(a, b, c, 0));
  fill();
  show("inb5", 3, g_inb5(a, b, c, 3));
  fill();
  show("inb5", 8, g_inb5(a, b, c, 8));
  fill();
  show("budgetf", 0, g_budgetf(a, b, c, 0, f));
  fill();
  show("budgetf", 3, g_budgetf(a, b, c, 3, f));
  fill();
  show("budgetf", 8, g_budgetf(a, b, c, 8, f));
  guard_report();
  return 0;
}
