// Services of the dependence tests: the level pairs of two references to
// one scalar, and whether an expression keeps its value over a range of
// statements.
#pragma once

#include <cstdint>

#include "dddefs.h"

// Pairs for two references to the same scalar in statements first_stmt and
// last_stmt (indices) of the nest whose outermost tested loop has nesting
// level nest_level; common_nesting is the number of loops both share.
void dd_find_scalar_depend(int32_t first_stmt, int32_t last_stmt, int32_t common_nesting,
                           dd_edge_type_ptr *forward_edges, dd_edge_type_ptr *backward_edges,
                           int32_t nest_level);
// 1 when no symbol the tree reads is defined by a statement numbered from
// first_stmt to last_stmt.
int32_t dd_invariant(tree_node_ptr node, int32_t first_stmt, int32_t last_stmt);
int32_t is_assigned(sym_loc symbol, int32_t first_stmt, int32_t last_stmt);
