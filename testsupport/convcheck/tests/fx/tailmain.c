/* Runs the tail jump's fixture and prints what it makes. */
#include <stdio.h>

void th_step(int k);
extern int th_acc, th_cell;
extern unsigned char th_flag;

int main(void) {
  th_step(7);
  printf("%d %d\n", th_acc, th_flag);
  th_flag = 9;
  th_cell = -3;
  th_step(-20);
  printf("%d %d\n", th_acc, th_flag);
  return 0;
}
