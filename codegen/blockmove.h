// Block moves and block comparisons, generated inline: a block copy
// (Umov, and the argument copies Upmov and Umpmv into the outgoing
// argument area) and the comparisons of two blocks by their addresses
// (Uiequ, Uineq, Uigeq, Uigrt, Uileq, Uiles).  No library routine is
// called.
//
// Sizes are in bytes (u.Length); alignments travel in bits and are used in
// bytes.  For Umov the destination address is op1 and the source op2, the
// source alignment u.I1 and the destination alignment u.Lexlev (u.I1 when
// 0).  Upmov and Umpmv copy op1 to $sp + u.offset, both alignments
// u.offset2.  The comparisons take the element alignment from u.I1.
#pragma once

#include <cstdint>

#include "tree.h"

// The block move of node (Umov, Upmov or Umpmv).
void eval_mov(tree_node *node);

// Element opcodes and step of a block operation: the load, the store (or
// for an ordered comparison the set-on instruction; nop for an equality
// test) and the bytes each element covers.
struct block_ops {
  unsigned load;
  unsigned op;
  int32_t step;
};
block_ops get_ops(const tree_node *node);

// The block comparison of node; its result, 0 or 1, is left in node->reg.
void eval_irel(tree_node *node);
