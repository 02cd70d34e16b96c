/*
 * Prints the message twice, then count as both calls left it.
 */
#include <stdio.h>
char *addr_of_msg(void);
extern int count;
int main(void) {
  puts(addr_of_msg());
  puts(addr_of_msg());
  printf("%d\n", count);
  return 0;
}
