// The phases the driver runs over each procedure, in order.  Each is
// defined by the module that owns it.
#pragma once

#include "platform/rt.h"
#include "tree.h"

// The next procedure's statement chain, or nullptr once Ustp is read.
// Declarations met on the way go to the symbol table (symbols.h).
tree_node *build_tree(bool verbose);

// The rewritten chain.
tree_node *translate_tree(tree_node *chain);

// Label and flow optimisation of the chain in place; dumps go to `dump`
// when `dumping` is set, and cross jumping runs when `cross_jump` is set.
void labelopt(tree_node *chain, rt::Text &dump, bool dumping, bool cross_jump);

// Code selection: init_eval before each procedure, then eval of the chain
// with no target register (64); the code goes into the instruction buffer.
void init_eval();
void eval(tree_node *node, unsigned target);
