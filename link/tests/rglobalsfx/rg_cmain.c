/* The program over the C files: every procedure called once. */
#include <stdio.h>
int r_extra(int);
int with_cleanup(void);
int prot_proc(int);
int tunable(int);
void ext_touch(int *p) { *p += 1; }
int main(void) {
  printf("%d %d %d %d\n", r_extra(5), with_cleanup(), prot_proc(6), tunable(2));
  return 0;
}
