// Scalar dependences and invariance, answered from the statements' loop
// lists and the per-symbol definition vectors of the data-flow step.
#include "ddscalar.h"

#include <cstdio>

#include "bbdefs.h"
#include "ddstore.h"
#include "globals.h"

void dd_find_scalar_depend(int32_t first_stmt, int32_t last_stmt, int32_t common_nesting,
                           dd_edge_type_ptr *forward_edges, dd_edge_type_ptr *backward_edges,
                           int32_t nest_level) {
  // A scalar carries no subscript to tell iterations apart: every common
  // level may carry a dependence either way, and between two statements the
  // one that comes first is the source of the loop-independent one.
  for (int32_t l = nest_level; l <= common_nesting; l++) {
    add_to_edge_list(forward_edges, l, 0);
    add_to_edge_list(backward_edges, l, 0);
  }
  if (first_stmt == last_stmt) return;
  if (dd_stmt_array[first_stmt].stmt_no < dd_stmt_array[last_stmt].stmt_no)
    add_to_edge_list(forward_edges, 10, 0);
  else
    add_to_edge_list(backward_edges, 10, 0);
}

int32_t is_assigned(sym_loc symbol, int32_t first_stmt, int32_t last_stmt) {
  bool trace = debug(dbg_invar);
  if (trace)
    std::printf("Checking is_assigned on symbol %s pos is %d pos2 is %d\n", symtab[symbol].var_name,
                first_stmt % 32, last_stmt % 32);
  int32_t nwords = bb_num_words / 4;
  if (first_stmt < 0 || first_stmt / 32 >= nwords || !symbol_def_bits || !symbol_def_bits[symbol]) return 0;
  const uint32_t *v = symbol_def_bits[symbol];
  int32_t last_word = last_stmt / 32;
  for (int32_t bit = first_stmt; bit < nwords * 32; bit++) {
    int32_t w = bit / 32;
    uint32_t mask = uint32_t(1) << (bit % 32);
    if (trace) std::printf("bits is %x, cur_bits is %x pos is %d\n", v[w], mask, bit % 32);
    if (v[w] & mask) return 1;
    if (w == last_word && bit >= last_stmt) return 0;
  }
  return 0;
}

int32_t dd_invariant(tree_node_ptr node, int32_t first_stmt, int32_t last_stmt) {
  if (!node) return 1;
  if (node->ucode.Opc == Ulod) {
    sym_loc x = node->symbol;
    if (x < kFirstSymbol || x >= st_num_symbols() || symtab[x].equivalenced) return 0;
    return is_assigned(x, first_stmt, last_stmt) ? 0 : 1;
  }
  int32_t l = dd_invariant(node->lchild, first_stmt, last_stmt);
  int32_t m = dd_invariant(node->mchild, first_stmt, last_stmt);
  int32_t r = dd_invariant(node->rchild, first_stmt, last_stmt);
  return l && m && r;
}
