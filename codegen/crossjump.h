// Cross jumping and branch-condition matching.
//
// When the statements before an unconditional jump equal the statements
// before its target, the copy before the jump goes and a jump into the
// copy before the target takes its place.  Two conditional branches that
// stand just before each other's target and test complementary conditions
// are treated alike: the first branch, and the code before it that equals
// the code before the second, become a jump to that code.
//
// A match is found in two walks backward: an optimistic one comparing the
// trees (cmp_tree, counting in `pay` the pairs a match saves), then a strict
// one (cmp_tree_again) that also asks every use of a kept node to have
// taken part in the comparisons (ref_count2, raised by the comparisons and
// never lowered here).  Labels inside the code that goes are moved to the
// same place in the code that stays.
#pragma once

#include <cstdint>

#include "tree.h"

// Node pairs a match would save (the last cmp_tree/cmp_br calls).
extern int32_t pay;

void cross_jump(tree_node *list);
void match_uconds(tree_node *j);
void match_conds(tree_node *b1);

// cmp_tree and cmp_tree_again remember the pairs of shared nodes they have
// compared; forget_compared starts a new comparison, before the nodes of
// the last one may be freed and their addresses reused.
void forget_compared();
bool cmp_tree(tree_node *a, tree_node *b);
bool cmp_tree_again(tree_node *a, tree_node *b);
bool cmp_br(tree_node *b1, tree_node *b2);
// const_equ of common subexpressions, without asking that both be Uldc.
bool cmp_const(const tree_node *a, const tree_node *b);
// The conditional branch standing just before j's target label, or nullptr.
tree_node *find_br(tree_node *j);

// The nearest statement before s that is not Ucomm, Uloc, Ubgnb, Uendb or
// Unop; get_prior_stm1 also passes labels.
tree_node *get_prior_stm(tree_node *s);
tree_node *get_prior_stm1(tree_node *s);

// Unlinks label l and links it just before s.
void move_label(tree_node *l, tree_node *s);
// Links a just before b / just after b.
void insert(tree_node *a, tree_node *b);
void append(tree_node *a, tree_node *b);
tree_node *make_new_label();
tree_node *make_new_jump(tree_node *l);
