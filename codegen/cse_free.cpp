// Releasing trees whose nodes may sit in the reuse tables of common
// subexpressions.
#include "cse_free.h"

#include "cse.h"

namespace {

// Drops the node from the reuse table of its kind (loads for Ulod and
// Uisld, expressions otherwise).
void forget_reuse(tree_node *node) { forget_reuse_node(node); }

}  // namespace

void free_tree_and_cse(tree_node *node) {
  // The second operand is followed by the loop, the first by recursion.
  while (node != nullptr) {
    // A count already at 0 belongs to a node released before: lowering it
    // again would wrap it round to the largest count.
    if (node->ref_count == 0) return;
    if (--node->ref_count > 0) return;
    forget_reuse(node);
    unsigned opc = node->u.Opc;
    if (node->op1 != nullptr && op1_is_operand(opc)) free_tree_and_cse(node->op1);
    tree_node *second = node->op2 != nullptr && op2_is_operand(opc) ? node->op2 : nullptr;
    free_node(node);
    node = second;
  }
}
