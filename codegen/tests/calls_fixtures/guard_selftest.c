/* The guard itself: a procedure that keeps every register passes, one
 * that changes $17, $sp's neighbour $30 and the pair $f22 is caught with
 * exactly those registers in the mask, and a result passes through. */
#include "guard.h"

int keeps_all(int a, int b);
int clobbers(int a);
__asm__(".text\n.globl keeps_all\n.ent keeps_all\nkeeps_all:\n"
        "addu $2, $4, $5\njr $31\n.end keeps_all\n"
        ".globl clobbers\n.ent clobbers\nclobbers:\n"
        ".set push\n.set noreorder\n"
        "li $17, 1\nli $30, 2\nmtc1 $0, $f22\ncvt.d.w $f22, $f22\n"
        "jr $31\naddiu $2, $4, 1\n.set pop\n.end clobbers\n");
GUARDED(keeps_all)
GUARDED(clobbers)

int main(void) {
  printf("keeps_all %d\n", g_keeps_all(40, 2));
  guard_report();
  printf("clobbers %d\n", g_clobbers(6));
  guard_report();
  return 0;
}
