// The procedure-level machinery of code selection that the statement loop
// of eval needs from the procedure handlers (eval_proc.cpp).
#pragma once

#include "tree.h"

// The statement a second generation of the procedure starts from: the
// first statement after the entry that is not one of the entry's own
// declarations and directives.  Null outside a procedure.
extern tree_node *restart_statement;

// Called by the statement loop when it reaches restart_statement: the
// first generation remembers here everything the second one starts from.
void at_restart();
