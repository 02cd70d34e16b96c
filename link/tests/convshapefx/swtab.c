#include <stdio.h>
#include <stdlib.h>

/* a switch compiled into a jump table */
int sw(int k, int x) {
  switch (k) {
  case 0: return x + 1;
  case 1: return x * 3;
  case 2: return x - 7;
  case 3: return x << 2;
  case 4: return x / 3;
  case 5: return -x;
  default: return 0;
  }
}

/* a static procedure with a frame, right after it, whose address is
   only in a table in data */
static int other(int x) {
  char buf[40];
  snprintf(buf, sizeof buf, "%d", x);
  return atoi(buf) + 1;
}

int (*const table[])(int) = { other };

/* the table read inside the object that holds it */
int call_other(int x) { return table[0](x); }
