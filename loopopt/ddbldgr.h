// Dependence graph construction for one loop nest, and the pair test that
// turns two references into edges.
#pragma once

#include <cstdint>

#include "dddefs.h"

void dd_bldgr(int32_t curr_do, int32_t compute_input);
// 1 when the two references name the same variable.
int32_t dd_same_array(tree_node_ptr s1, tree_node_ptr s2);
// Adds the edges between two references of one variable: first_stmt and
// last_stmt are statement indices, num_s1 and num_s2 the indices of the
// references' last subscripts (-1 for a scalar).
void dd_test(int32_t first_stmt, int32_t last_stmt, tree_node_ptr first_node, tree_node_ptr last_node,
             dd_subscript *s1, dd_subscript *s2, int32_t num_s1, int32_t num_s2, var_flow_type first_key,
             var_flow_type last_key, int32_t curr_do);
// Corrects the descriptors of subscripts 0 to last of statement stmt for
// enclosing loops whose lower bound is not 1.
void adjust_subs(dd_subscript *s, int32_t last, int32_t stmt);
