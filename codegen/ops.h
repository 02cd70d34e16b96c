// Expression operators: the instruction choice for the ucode operators that
// compute a value in a register, and the operand helpers they share with
// the other operator families.
//
// Opcodes come from ten tables indexed by the ucode operator: the plain and
// the overflow-checking forms, signed and unsigned, for 32-bit registers and
// for 64-bit ones, and the single- and double-precision floating forms.  An
// entry no operator uses holds zbad.
#pragma once

#include <array>
#include <cstdint>

#include "binasm.h"
#include "tree.h"
#include "ucode.h"

using uop_table = std::array<uint16_t, kUopcodeCount>;

// Signed / unsigned, plain / overflow-checking, 32-bit registers.
extern const uop_table op_tab;
extern const uop_table uop_tab;
extern const uop_table oop_tab;
extern const uop_table ouop_tab;
// The same under the 64-bit register model.
extern const uop_table dw_op_tab;
extern const uop_table dw_uop_tab;
extern const uop_table dw_oop_tab;
extern const uop_table dw_ouop_tab;
// Single and double precision.
extern const uop_table spop_tab;
extern const uop_table dpop_tab;

// The opcode of node's operator for its type and overflow attribute.
unsigned uop_to_asm(const tree_node *node);
// The floating opcode of opc in precision dtype (Qdt or Rdt).
unsigned fop(unsigned opc, unsigned dtype);

// Evaluates both operands into registers, the one needing more registers
// first (op1 on a tie).
void eval_2ops(tree_node *node);
// op dest, op1, op2 with the operands evaluated by eval_2ops.
void eval2(unsigned op, tree_node *node, unsigned target);
// A floating comparison as the value 0 or 1.
void eval_fp_cond(tree_node *node, unsigned target);
// Floating maximum and minimum.
void eval_fp_min_max(tree_node *node, unsigned target);
// li.s / li.d of a floating Uldc.
void load_fp_literal(tree_node *node, unsigned target);

// The high word of an integer constant operand widened to 64 bits, by the
// constant's own type as loading it would (not by the operator's: an Idt
// -598 converted to Kdt keeps its all-ones high word).
inline int32_t high_word_of(const tree_node *constant) {
  return int32_t(uint64_t(constant_value64(constant)) >> 32);
}
