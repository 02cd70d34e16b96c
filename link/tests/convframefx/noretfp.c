/* noret.c's procedures built with a frame pointer: the index is added to
   s8, and kept in a register the callee saves. */
#define NR(x) nrfp_##x
#include "noret.c"
