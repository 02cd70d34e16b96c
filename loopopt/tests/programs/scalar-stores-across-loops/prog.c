/* A scalar stored inside an inner loop and again later in the same outer
   loop: the later store gives the final value, whatever order the loop
   optimizer gives the loops.  Printed: res[0..63], one word a line. */
#include <stdint.h>
typedef int32_t S;
extern S res[64];
S g[4] = {11, 22, 33, 44};
S h;

/* The second store follows the inner loop in the outer one. */
S last_store_after_inner(S p)
{
  S t = 0, i, j;
  for (i = 1; i <= 2; i++) {
    for (j = 1; j <= 3; j++) t = g[0];
    t = g[1] + i;
  }
  return t; /* 22 + 2 */
}

/* The second store is in a second inner loop. */
S last_store_in_second_inner(S p)
{
  S t = 0, i, j, k;
  for (i = 1; i <= 2; i++) {
    for (j = 1; j <= 3; j++) t = g[2];
    for (k = 1; k <= 2; k++) t = g[3] + k;
  }
  return t; /* 44 + 2 */
}

/* The scalar is a global, stored with a subscript of the inner loop. */
S last_store_to_global(S p)
{
  S i, j;
  for (i = 1; i <= 2; i++) {
    for (j = 1; j <= 3; j++) h = g[j];
    h = g[0] - i;
  }
  return h; /* 11 - 2 */
}

void umain(void)
{
  res[0] = last_store_after_inner(0);
  res[1] = last_store_in_second_inner(0);
  res[2] = last_store_to_global(0);
}
