// Rebuilding the dependence graph of one loop after its statements changed,
// taking the normalisation rewrite back out of the nodes the edges name, and
// unrolling innermost loops by the distance of their true dependences.
#include <cstdio>

#include "ddbldgr.h"
#include "ddstore.h"
#include "globals.h"
#include "norm.h"
#include "phases.h"
#include "pt.h"
#include "ptunroll.h"
#include "simplify.h"
#include "ucutil.h"

namespace {

// Marks of index expressions made before a rebuild normalises a loop that
// unrolling left with a step other than 1, kept apart from the ones the
// rebuild makes (variables start at 10; 0 and 1 are the label and index
// expression marks).
constexpr sym_loc kHeldMark = 2;

dd_stmt_struct &st(int32_t i) { return dd_stmt_array[i]; }

int32_t next_in(int32_t i) { return i == dd_last_stmt ? -1 : st(i).next_stmt; }

tree_node_ptr undo_marked(tree_node_ptr node, sym_loc s, sym_loc mark) {
  if (!node) return node;
  node->lchild = undo_marked(node->lchild, s, mark);
  node->rchild = undo_marked(node->rchild, s, mark);
  node->mchild = undo_marked(node->mchild, s, mark);
  if (node->symbol == mark) {
    uc_release(node);
    return gn_symbol_lod_node(s);
  }
  if (node->ucode.Opc == Uixa) return uc_simp_subscripts(node);
  return node;
}

void remark(tree_node_ptr node, sym_loc from, sym_loc to) {
  if (!node) return;
  remark(node->lchild, from, to);
  remark(node->rchild, from, to);
  remark(node->mchild, from, to);
  if (node->symbol == from) node->symbol = to;
}

// Applies f to every node an edge leaving statement s names.
template <class F>
void each_edge_node(int32_t s, F f) {
  for (int32_t r = st(s).def_edges; r != -1; r = dd_stmt_edges[r].next_stmt_edge) {
    dd_stmt_edges_struct &rec = dd_stmt_edges[r];
    int32_t e = rec.first_edge;
    for (int32_t k = 0; e != -1 && k < rec.no_of_edges; k++, e = dd_node_edges[e].next_src_edge) {
      f(dd_node_edges[e].source_node);
      f(dd_node_edges[e].sink_node);
    }
    f(rec.node);
  }
}

}  // namespace

tree_node_ptr undo_normalization(tree_node_ptr node, sym_loc index_symbol) {
  return undo_marked(node, index_symbol, kIndexExprMark);
}

void undo_edge_normalization(int32_t dep_index, sym_loc index_symbol) {
  for (int32_t r = dep_index; r != -1; r = dd_stmt_edges[r].next_stmt_edge) {
    dd_stmt_edges_struct &rec = dd_stmt_edges[r];
    int32_t e = rec.first_edge;
    for (int32_t k = 0; e != -1 && k < rec.no_of_edges; k++, e = dd_node_edges[e].next_src_edge) {
      undo_normalization(dd_node_edges[e].source_node, index_symbol);
      undo_normalization(dd_node_edges[e].sink_node, index_symbol);
    }
    undo_normalization(rec.node, index_symbol);
  }
}

// The written trees keep what normalisation gave them (their marked
// expressions give the source index's values from the index temporary);
// only the nodes the edges name, which are copies, are undone.  A loop that
// unrolling left stepping by its factor is normalised here for the graph
// alone: that rewrite is taken out of its trees again, and the marks it
// found are put back.
void rebuild_dependence(int32_t curr_do, int32_t compute_input) {
  const dd_loop_struct &l = dd_loop_array[curr_do];
  int32_t do_index = l.do_index, br_index = l.br_index;
  sym_loc sym = l.symbol;
  for (int32_t i = do_index; i != -1 && i != br_index; i = next_in(i)) {
    st(i).def_edges = -1;
    st(i).sink_edges = -1;
  }
  bool stepped = !l.sym_step && l.step != 1;
  dd_loop_struct saved = l;
  if (stepped) {
    for (int32_t i = do_index; i != -1 && i != br_index; i = next_in(i)) remark(st(i).statement, kIndexExprMark, kHeldMark);
    // Normalisation replaces the bounds; the loop keeps its own.
    dd_loop_struct &d = dd_loop_array[curr_do];
    d.sym_lower = uc_copy(saved.sym_lower);
    d.sym_upper = uc_copy(saved.sym_upper);
  }
  set_new_old_sym(sym, sym);
  do_normalization(curr_do);
  end_normalization();
  dd_set_stmtnos();
  // The invariance tests read the definition vectors by statement number.
  bb_redefine_symbols();
  dd_bldgr(curr_do, compute_input);
  for (int32_t i = do_index; i != -1 && i != br_index; i = next_in(i)) {
    if (stepped) {
      st(i).statement = undo_normalization(st(i).statement, sym);
      remark(st(i).statement, kHeldMark, kIndexExprMark);
      each_edge_node(i, [&](tree_node_ptr n) {
        undo_normalization(n, sym);
        remark(n, kHeldMark, kIndexExprMark);
      });
    } else {
      undo_edge_normalization(st(i).def_edges, sym);
    }
  }
  if (stepped) {
    // The loop still runs by its own control statements.
    dd_loop_struct &d = dd_loop_array[curr_do];
    uc_release(d.sym_upper);
    uc_release(d.sym_lower);
    d.normalized = saved.normalized;
    d.lower_bnd = saved.lower_bnd;
    d.sym_lower = saved.sym_lower;
    d.upper_bnd = saved.upper_bnd;
    d.sym_upper = saved.sym_upper;
    d.step = saved.step;
  }
  set_new_old_sym(-1, -1);
}

void find_distances(int32_t curr_do, int32_t level, int32_t *max) {
  *max = 0;
  const dd_loop_struct &l = dd_loop_array[curr_do];
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = next_in(i))
    for (int32_t r = st(i).def_edges; r != -1; r = dd_stmt_edges[r].next_stmt_edge) {
      const dd_stmt_edges_struct &rec = dd_stmt_edges[r];
      int32_t e = rec.first_edge;
      for (int32_t k = 0; e != -1 && k < rec.no_of_edges; k++, e = dd_node_edges[e].next_src_edge) {
        const dd_node_edges_struct &x = dd_node_edges[e];
        if (x.kind_of_dep == dd_TRUE && x.level == level && x.threshold >= 2 && x.threshold >= *max)
          *max = x.threshold;
      }
    }
}

void pt_loop_unroll(int32_t curr_do) {
  if (curr_do == -1) return;
  if (dd_loop_array[curr_do].child == -1 && !dd_loop_array[curr_do].unrolled) {
    int32_t distance = 0;
    find_distances(curr_do, dd_loop_array[curr_do].nlevel, &distance);
    if (distance >= 2) {
      int16_t aside = dd_loop_array[curr_do].sibling;
      dd_loop_array[curr_do].sibling = -1;
      unroll_this_loop(curr_do, distance + 1);
      dd_loop_array[curr_do].unrolled = 1;
      int16_t made = dd_loop_array[curr_do].sibling;
      if (made != -1) {
        rebuild_dependence(made, 1);
        do_regalloc(made);
        dd_loop_array[made].sibling = aside;
      } else {
        dd_loop_array[curr_do].sibling = aside;
      }
    }
  }
  pt_loop_unroll(dd_loop_array[curr_do].child);
  pt_loop_unroll(dd_loop_array[curr_do].sibling);
}
