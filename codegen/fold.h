// Constant folding of integer and address expressions.  is_constant lives
// with the tree utilities (tree.h).
//
// A constant is a Uldc of Adt, Hdt, Jdt, Ldt, Idt or Kdt; its value is a
// 32-bit two's-complement Ival.  Jdt values are signed; comparisons and
// min/max also take Idt as signed; everything else is unsigned.  Results
// wrap modulo 2^32.  An operation the program asked to check for overflow
// (attribute 2 in Lexlev) is left to trap at run time when it would
// overflow.
#pragma once

#include <cstdint>

#include "tree.h"

// The folded constant, or the node itself when it is not folded.
tree_node *fold(tree_node *node);
// Simplifies a two-operand node with exactly one constant operand whose
// value is an identity or absorbing element; the reference receives the
// result.  False when nothing applies.
bool fold1(tree_node *&node);

bool add_overflow(unsigned dtype, int32_t a, int32_t b);
bool sub_overflow(unsigned dtype, int32_t a, int32_t b);
