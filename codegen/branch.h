// Branches, traps and checks: the code of the control-transfer operators
// (Utjp, Ufjp, Uujp, Uijp, Uxjp) and of the run-time checks (Uchkt, Uchkn,
// Uchkh, Uchkl, Ucvtl, the floating compare-and-trap operators).
//
// Conditional jumps and conditional traps share one walk over the
// condition: a comparison at its root becomes a compare-and-branch (or
// compare-and-trap) on its operands, a logical not inverts the sense, and
// any other value is tested against zero.  The comparisons on registers
// and register pairs are written by cmpbranch.h.  The handlers themselves
// are declared in eval_ops.h.
#pragma once

#include <array>
#include <cstdint>

#include "tree.h"
#include "ucode.h"

// Binasm opcodes indexed by the comparison operator (Uequ, Uneq, Ugeq,
// Ugrt, Uleq, Ules): signed and unsigned branches, signed and unsigned
// traps.  Every other entry is zbad2.
using cmp_table = std::array<uint16_t, kUopcodeCount>;
extern const cmp_table br;
extern const cmp_table ubr;
extern const cmp_table trapop;
extern const cmp_table utrapop;

// The opposite condition of a branch or trap opcode (beq <-> bne, ...),
// indexed by binasm opcode; zbad2 for every opcode without one.
inline constexpr unsigned kInvSize = 374;
extern const std::array<uint16_t, kInvSize> inv;

// Branches to label when the value of tree is true (sense false) or false
// (sense true).
void jump(tree_node *tree, bool sense, int32_t label);
// Traps with code when the value of tree is true (sense false) or false
// (sense true).
void trap(int32_t code, tree_node *tree, bool sense);

// The trap code of a failed range check.
inline constexpr int32_t kRangeTrap = 6;
