// Removal of the loops that interchange left without statements: their
// markers, header and trailer go, and they leave the loop forest.
#include <vector>

#include "globals.h"
#include "pt.h"
#include "ucutil.h"

namespace {

int32_t next(int32_t i) { return i == dd_last_stmt ? -1 : dd_stmt_array[i].next_stmt; }

// The loops this module took out in the current procedure: the others
// marked ignore_loop were never normalised, and their own trailer gives
// their index its final value, so they stay even when empty.
std::vector<uint8_t> removed;

}  // namespace

void pt_empty_reset() { removed.clear(); }

int32_t pt_remove_empty_loops(int32_t curr_do) {
  if (curr_do == -1) return -1;
  if (dd_loop_array[curr_do].unrolled) return curr_do;
  int32_t child = pt_remove_empty_loops(dd_loop_array[curr_do].child);
  dd_loop_array[curr_do].child = int16_t(child);
  int32_t sibling = pt_remove_empty_loops(dd_loop_array[curr_do].sibling);
  dd_loop_array[curr_do].sibling = int16_t(sibling);
  const dd_loop_struct &l = dd_loop_array[curr_do];
  if (l.ignore_loop) return size_t(curr_do) < removed.size() && removed[size_t(curr_do)] ? sibling : curr_do;
  // The final value of an inner loop's source index, a store of its own
  // mark, is no content; it survives the loop when the loop surely runs
  // (and so would have stored it), and otherwise keeps the loop.
  std::vector<int32_t> kept;
  for (int32_t i = l.body; i != -1 && i != l.loop_trm; i = next(i)) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t) continue;
    Uopcode o = Uopcode(t->ucode.Opc);
    if (dd_stmt_array[i].gen_kind == 1) {
      if (o == Ustr) kept.push_back(i);
      continue;
    }
    if (o != Ulab && o != Uloc && o != Ulbdy) return curr_do;
  }
  if (!kept.empty() && (l.sym_iter || l.iterations <= 0)) return curr_do;
  int32_t end = l.loop_end;
  for (int32_t i = l.loop_begin; i != -1;) {
    int32_t after = next(i);
    bool keep = false;
    for (int32_t s : kept) keep = keep || s == i;
    if (!keep) {
      uc_release(dd_stmt_array[i].statement);
      dd_stmt_array[i].statement = nullptr;
    }
    if (i == end) break;
    i = after;
  }
  int32_t at = end;
  for (int32_t s : kept) {
    uc_move_stmt(at, s);
    at = s;
  }
  dd_loop_array[curr_do].ignore_loop = 1;
  if (removed.size() <= size_t(curr_do)) removed.resize(size_t(curr_do) + 1, 0);
  removed[size_t(curr_do)] = 1;
  return sibling;
}
