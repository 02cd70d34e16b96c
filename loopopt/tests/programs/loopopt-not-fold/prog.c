/* The bitwise NOT of a constant kept in a local: loopopt's constant
   propagation must fold ~(-21361) to 21360, as the code generator
   computes it, not to the logical not 0. */
#include <stdint.h>
#ifdef HOST
uint32_t res[64];
#else
extern uint32_t res[64];
#endif
int32_t f0(void) {
  int32_t l = ~(-21361);
  return l;
}
void umain(void) { res[0] = (uint32_t)f0(); }
#ifdef HOST
#include <stdio.h>
int main(void) { umain(); for (int i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
