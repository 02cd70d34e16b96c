/* The program over plib.c: its results, then where its procedures and
   objects lie. */
#include <stdio.h>

int lib_entry(int x);
void report(void);

int main(void) {
  printf("result %d %d\n", lib_entry(3), lib_entry(4));
  report();
  return 0;
}
