// Loop unrolling, the rebuilding of one loop's dependence graph after its
// statements changed, and the unrolling by dependence distance.  No pass of
// the program unrolls; the test driver reaches the unroller directly.
#pragma once

#include <cstdint>

#include "ucdefs.h"

// Unrolls the innermost loops of the nest at curr_do whose bodies qualify.
void pt_basic_unroll(int32_t curr_do);
// Unrolls one loop by unroll_amt, or, for 0 or less, by the factor the
// unrolling threshold gives.
void unroll_this_loop(int32_t curr_do, int32_t unroll_amt);
// True when the two loops follow each other directly in the statement list.
bool next_to_each_other(int32_t prev_do, int32_t curr_do);
// The body holds no call and no jump.
bool unrollable(int32_t curr_do);

void rebuild_dependence(int32_t curr_do, int32_t compute_input);
tree_node_ptr undo_normalization(tree_node_ptr node, sym_loc index_symbol);
void undo_edge_normalization(int32_t dep_index, sym_loc index_symbol);
// The largest distance of a true dependence carried at exactly level in
// the body of loop curr_do, 0 when none is 2 or more.
void find_distances(int32_t curr_do, int32_t level, int32_t *max);
void pt_loop_unroll(int32_t curr_do);
