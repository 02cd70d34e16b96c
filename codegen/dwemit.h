// Three-register, register-immediate and two-register operations that may
// act on a 64-bit integer.
//
// Under the 32-bit register model a 64-bit integer (Idt, Kdt) lives in an
// even/odd register pair, and one operation on it becomes a sequence of
// 32-bit instructions on the halves; every other operation is the single
// instruction.  Code selection emits all such operations through these
// three, so it never needs to know which case it is in.
#pragma once

#include <cstdint>

#include "tree.h"

// op d, a, b
void dw_emit_rrr(unsigned op, unsigned d, unsigned a, unsigned b, tree_node *node);
// op d, a, lo; hi is the high word of the 64-bit immediate (the sign
// extension of lo for a 32-bit constant).
void dw_emit_rri(unsigned op, unsigned d, unsigned a, int32_t hi, int32_t lo, tree_node *node);
// op d, a
void dw_emit_rr(unsigned op, unsigned d, unsigned a, tree_node *node);

// True when node's operation works on register pairs.
bool dw_is_pair_op(const tree_node *node);

// The sequences on register pairs, called by the three above for a pair
// operation.  The module of the pair sequences defines them.
void dw_pair_rrr(unsigned op, unsigned d, unsigned a, unsigned b, tree_node *node);
void dw_pair_rri(unsigned op, unsigned d, unsigned a, int32_t hi, int32_t lo, tree_node *node);
void dw_pair_rr(unsigned op, unsigned d, unsigned a, tree_node *node);
