// Between the two halves of translation: the operator rewrites
// (translate.cpp) and the procedure bookkeeping (translate_proc.cpp).
#pragma once

#include "tree.h"

// Remembers the chain being translated (the tail-call test looks at the
// whole procedure).
void begin_translation(tree_node *chain);

// Uent, Uoptn, Udef, Uvreg, Umst, Ucup, Uicuf, Ucia, Ulab, Uaent, Uloc,
// Uldsp, Uldap, Ustsp.
void procedure_bookkeeping(tree_node *n);
