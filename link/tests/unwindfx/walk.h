/* A small unwinder for static test programs without a C library. */
#include <stdint.h>

/* From the stack the kernel leaves at the entry: the program headers named
   in the auxiliary vector, and among them PT_GNU_EH_FRAME's search table. */
void walk_init(const uint32_t *entry_sp);
/* The frames from the caller of walk_stack up: each one's code address
   (where it goes on) and its sp there (its callee's CFA, as
   _Unwind_GetCFA gives it); their count. */
int walk_stack(uintptr_t *pcs, uintptr_t *cfas, int max);
