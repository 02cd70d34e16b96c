// Compare-and-branch and compare-and-trap on registers and register pairs.
//
// Code selection emits every conditional branch and conditional trap that
// compares two values through the four operations below.  For an ordinary
// value each writes the one instruction it is given.  For a 64-bit integer
// under the 32-bit register model (opcode_arch 0, node Dtype Idt or Kdt),
// each operand is an even/odd register pair and the one comparison becomes
// a short sequence on the halves: the high words decide with the
// comparison's own signedness unless they are equal, then the low words
// decide unsigned.  A sequence whose outcome may be settled by the high
// words alone ends in one new local label.
//
// Register 0 given as a pair operand is the zero pair: both of its halves
// are register 0 (never register 0 and register 1).
#pragma once

#include <cstdint>

#include "tree.h"

// ---- register pairs ----

// True when node's operands live in register pairs: opcode_arch 0 and a
// 64-bit integer Dtype (a comparison of two pairs has a one-register value,
// see pair_model).
bool pair_operands(const tree_node *node);

// The register of the high and of the low word of the pair that starts at
// r (little-endian target: r low, r + 1 high; big-endian the other way),
// and the register that follows r in the pair.  Each gives 0 for r = 0.
unsigned pair_high(unsigned r);
unsigned pair_low(unsigned r);
unsigned pair_second(unsigned r);

// The two words of a 32-bit constant widened to 64 bits for a value of
// type dtype: sign extension for Idt (and Jdt), zero extension otherwise.
int32_t widened_high(unsigned dtype, int32_t value);

// ---- the four operations ----

// op r1, r2, T  (beq bne bgt bgtu bge bgeu blt bltu ble bleu expand for a
// pair; any other branch is emitted as it stands).
void emit_branch_rrll(unsigned op, unsigned r1, unsigned r2, int32_t label, const tree_node *node);
// op r, lo, T  (the same ten expand, comparing the pair r with hi:lo).
void emit_branch_rill(unsigned op, unsigned r, int32_t hi, int32_t lo, int32_t label,
                      const tree_node *node);
// op r1, r2, code  (teq tne tlt tltu tge tgeu expand for a pair).
void emit_trap_rri(unsigned op, unsigned r1, unsigned r2, int32_t code, const tree_node *node);
// op r, lo  (the same six expand, comparing the pair r with hi:lo; the
// immediate traps carry no code).
void emit_trap_ri(unsigned op, unsigned r, int32_t hi, int32_t lo, const tree_node *node);
