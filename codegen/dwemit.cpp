/*
 * Chooses, for one operation, between the register-pair sequence and the plain instruction; all
 * three emitters leave the decision to dw_is_pair_op.
 */
#include "dwemit.h"

#include "emit.h"
#include "globals.h"

// A null node counts as no pair operation.
bool dw_is_pair_op(const tree_node *node) {
  return opcode_arch == 0 && node != nullptr && (node->u.Dtype == Idt || node->u.Dtype == Kdt);
}

void dw_emit_rrr(unsigned op, unsigned d, unsigned a, unsigned b, tree_node *node) {
  if (dw_is_pair_op(node))
    dw_pair_rrr(op, d, a, b, node);
  else
    emit_rrr(op, d, a, b);
}

// The plain instruction takes lo alone and drops hi.
void dw_emit_rri(unsigned op, unsigned d, unsigned a, int32_t hi, int32_t lo, tree_node *node) {
  if (dw_is_pair_op(node))
    dw_pair_rri(op, d, a, hi, lo, node);
  else
    emit_rri(op, d, a, lo);
}

void dw_emit_rr(unsigned op, unsigned d, unsigned a, tree_node *node) {
  if (dw_is_pair_op(node))
    dw_pair_rr(op, d, a, node);
  else
    emit_rr(op, d, a);
}
