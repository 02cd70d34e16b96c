/* umain's loop body is 20,000 statements long (about 40,000 words), so the
   loop's exit branch, a compare the assembler expands with $at (slt $at,
   then beq $at), reaches its target only through a stub behind the
   procedure.  The body's first statement loads a single-precision constant
   through $at (lui $at first), and the scheduler moves that lui into the
   exit branch's delay slot: the stub must still test $at as the compare
   left it.  prog.u.sh writes the ucode, the inner loop below written out
   as one statement g += j % 7 + 1 for each j. */
#include <stdint.h>
#include <string.h>
typedef uint32_t U;
#ifdef HOST
#include <stdio.h>
U res[64];
#else
extern U res[64];
#endif
int n = 3;
U g;
float f;
void umain(void)
{
  int i, j;
  for (i = 0; i < n; i++) {
    f = -75.125f;
    for (j = 0; j < 20000; j++) g += j % 7 + 1;
  }
  res[0] = g;
  memcpy(&res[1], &f, 4);
}
#ifdef HOST
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
