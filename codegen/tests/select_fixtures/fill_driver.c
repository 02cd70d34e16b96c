/* trapuv_local() returns a word of its frame, filled at its entry. */
#include <stdio.h>

extern unsigned trapuv_local(void);

int main(void) {
  printf("trapuv_local %08x\n", trapuv_local());
  return 0;
}
