/*
 * Prints the results of the far_ functions, then ticks once they have all returned.
 */
#include <stdio.h>
int far_gp(int), far_link(int), far_nogp(int);
extern int ticks;
int main(void)
{
  printf("far_gp %d\n", far_gp(3));
  printf("far_link %d %d\n", far_link(5), far_link(-50));
  printf("far_nogp %d\n", far_nogp(2));
  printf("ticks %d\n", ticks);
  return 0;
}
