// The dependence tests of one pair of references: the separable test with
// its divisibility check, the Banerjee bounds test, and the heuristics that
// may prove a pair independent outright.
#pragma once

#include <cstdint>

#include "dddefs.h"
#include "globals.h"

// One separable subscript pair: coefficient·i1 + c1 = coefficient·i2 + c2,
// difference = c1 - c2 (symbolic parts that cancel included).
struct dd_SEP_VAL {
  int32_t coefficient;
  int32_t difference;
  int32_t level;
  int32_t marked;
  dd_SEP_VAL *next;
};
using dd_sep_val_ptr = dd_SEP_VAL *;

// Set when only the loop-independent pair has been shown impossible: the
// two references differ within any one iteration of the nest.
extern int32_t dd_same_iteration_independent;
// Set by the graph builder for a pair whose subscripts cannot be compared
// position by position (nested indexing, more subscripts than described):
// the pair test then assumes every level.
extern bool dd_assume_pair;

void empty_sep_list(dd_sep_val_ptr *list);
int32_t simple_gcd_test(int32_t a, int32_t b);
int32_t dd_is_separable(int32_t first_stmt, int32_t last_stmt, dd_subscript *s1, dd_subscript *s2,
                        int32_t num_subscripts, dd_sep_val_ptr *list, int32_t computing_input);
void dd_sep_test(int32_t first_stmt, int32_t last_stmt, int32_t common_nesting, dd_sep_val_ptr *list,
                 dd_edge_type_ptr *forward, dd_edge_type_ptr *backward, int32_t computing_input);
// Returns 0 when every subscript pair had to be skipped (nothing was shown
// either way), else 1.
int32_t dd_banerjee(int32_t first_stmt, int32_t last_stmt, dd_subscript *s1, dd_subscript *s2, int32_t num_s1,
                    int32_t num_s2, int32_t common_nesting, dd_edge_type_ptr *forward,
                    dd_edge_type_ptr *backward, int32_t start_level);
int32_t differing_ivs(const dd_subscript *s1, const dd_subscript *s2);
tree_node_ptr substitute_expr(tree_node_ptr index_var, tree_node_ptr subs_node, tree_node_ptr expr);
