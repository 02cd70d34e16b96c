// The expression simplifier: integer sums brought into a canonical chain of
// terms, and structural equality of trees.
#pragma once

#include <cstdint>

#include "ucdefs.h"

// Takes ownership of the tree; returns the simplified tree.
tree_node_ptr uc_simplify(tree_node_ptr s1);
int32_t uc_identical(tree_node_ptr s1, tree_node_ptr s2);
tree_node_ptr uc_buildzero();
tree_node_ptr uc_simp_subscripts(tree_node_ptr node);
// Frees the term array (tests).
void uc_simplify_free();
