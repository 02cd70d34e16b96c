// The statement-tree node: one ucode record of a statement with its operands
// as children.
#pragma once

#include <cstdint>

#include "ucode.h"

using sym_loc = int32_t;
using ucode_loc = Bcrec;
using ucode_op_type = Uopcode;

struct tree_node_struct;
using tree_node_ptr = tree_node_struct *;
using subscript_array_ptr = tree_node_ptr *;

struct tree_node_struct {
  tree_node_ptr lchild = nullptr;  // deepest of two or three operands
  tree_node_ptr mchild = nullptr;  // single operand, or the middle of three
  tree_node_ptr rchild = nullptr;  // top of the stack when the node was built
  Bcrec ucode;
  // The variable a load, store, address or loop-control record names; the
  // target label's statement on a linked branch; 0 on a label; 1 on a
  // substituted index expression; -1 otherwise.
  sym_loc symbol = -1;
};

// Symbol marks that are not symbols (variables start at 10).
inline constexpr sym_loc kNoSymbol = -1;
inline constexpr sym_loc kLabelMark = 0;
inline constexpr sym_loc kIndexExprMark = 1;
