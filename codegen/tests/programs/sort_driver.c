/* Whole program: sorting.  The procedures of sort.u are called through
 * guard stubs; the host build uses sort_ref.c. */
#include <stdio.h>

#include "guard.h"

/* Sorts pseudo-random arrays through the g_ names and prints their contents and order checks. The
   fill calls share one seed, so their order and lengths fix the later data. */
void isort(int *, int);
void qs(int *, int, int);
int is_sorted(int *, int);
void bsort_desc(int *, int);
GUARDED(isort)
GUARDED(qs)
GUARDED(is_sorted)
GUARDED(bsort_desc)

#ifndef __mips__
#include "sort_ref.c"
#endif

enum { N = 40 };
static unsigned seed = 12345;

static void fill(int *a, int n, int range) {
  for (int i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    /* The value is reduced to 0 to range - 1 and then centred: range 1000 gives -500 to 499. range
       must not be 0. */
    a[i] = (int)((seed >> 8) % (unsigned)range) - range / 2;
  }
}

static void show(const char *what, int *a, int n) {
  printf("%s", what);
  for (int i = 0; i < n; i++) printf(" %d", a[i]);
  printf("\n");
}

int main(void) {
  int a[N];
  fill(a, N, 1000);
  printf("sorted before %d\n", g_is_sorted(a, N));
  g_isort(a, N);
  show("isort", a, N);
  printf("sorted after %d\n", g_is_sorted(a, N));
  fill(a, N, 50);  /* with repeats */
  /* qs takes the last index, where the other procedures take a count. */
  g_qs(a, 0, N - 1);
  show("qs", a, N);
  printf("sorted after %d\n", g_is_sorted(a, N));
  g_qs(a, 0, N - 1);  /* already sorted */
  printf("sorted again %d\n", g_is_sorted(a, N));
  fill(a, 17, 200);
  g_bsort_desc(a, 17);
  show("bsort_desc", a, 17);
  g_isort(a, 1);
  g_isort(a, 0);
  printf("short %d %d\n", g_is_sorted(a, 1), g_is_sorted(a, 0));
  guard_report();
  return 0;
}
