/* A stack limit above every frame: checked() traps at its entry (break 9,
   or tltu with code 9), and nothing is printed. */
#include <stdio.h>

extern int checked(void);

unsigned stack_limit = 0xffffffffu;

int twice(int v) { return 2 * v; }

int main(void) {
  checked();
  printf("not trapped\n");
  return 0;
}
