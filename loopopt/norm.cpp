// Loop normalisation.  Loops whose bounds or index a rewrite could not keep
// exact are left alone: a lower or upper bound that reads what the loop
// stores (the rewritten code reads the bounds again inside and after the
// loop), and an index that other storage overlaps or whose address is
// taken outside the body.
#include "norm.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "simplify.h"
#include "uctree.h"
#include "ucutil.h"

namespace {

sym_loc old_sym = -1;
sym_loc new_sym = -1;
// With T the new index, the source index is (T - N) * S + L. do_normalization sets the three trees
// for one loop, normalize and final_value copy from them, and end_normalization releases them.
tree_node_ptr lower_tree = nullptr;  // L
tree_node_ptr step_node = nullptr;   // S
tree_node_ptr nlower_bnd = nullptr;  // N
// True while the current loop's step is being changed to 1. normalize then replaces the index by
// an expression; otherwise it just renames it.
bool needs_normalization = false;

bool trace() { return debug(dbg_stnorm); }
void show(const char *text, tree_node_ptr t) {
  std::fputs(text, stdout);
  uc_print_tree(t);
  std::fputs("\n", stdout);
}

tree_node_ptr marker_node(Uopcode opc, int32_t value) {
  tree_node_ptr n = uc_make_node(opc, Jdt, nullptr);
  n->ucode.I1 = value;
  return n;
}

tree_node_ptr load_new() { return gn_symbol_lod_node(new_sym); }

// ---- what a rewrite may rely on ----

struct Reads {
  std::vector<sym_loc> symbols;
  bool memory = false;  // an indirect load
};

// Collects from the whole tree, so symbols used inside the address of an indirect load are
// included.
void collect_reads(tree_node_ptr t, Reads &r) {
  if (!t) return;
  if (t->ucode.Opc == Ulod && t->symbol >= 0) r.symbols.push_back(t->symbol);
  if (t->ucode.Opc == Uilod) r.memory = true;
  collect_reads(t->lchild, r);
  collect_reads(t->mchild, r);
  collect_reads(t->rchild, r);
}

struct Writes {
  std::vector<sym_loc> symbols;
  bool memory = false;  // an indirect store
};

// Stores of the statements from the loop's body marker to its termination
// marker, nested loops included.
Writes loop_writes(const dd_loop_struct &l) {
  Writes w;
  for (int32_t i = l.body; i != -1 && i != l.loop_trm; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t && t->ucode.Opc == Ustr && t->symbol >= 0) w.symbols.push_back(t->symbol);
    // Upar and Urpar are treated like indirect stores, so a loop containing them is taken to write
    // memory.
    if (t && (t->ucode.Opc == Uistr || t->ucode.Opc == Upar || t->ucode.Opc == Urpar)) w.memory = true;
    if (i == dd_last_stmt) break;
  }
  return w;
}

// Gathered once per procedure: the symbols a Ulda names, where each Ulda
// stands, and the order of the statements as read.
std::unordered_set<sym_loc> addressed;
std::vector<std::pair<int32_t, sym_loc>> address_refs;  // (statement, symbol)
// Gives each statement its position in the chain. Indices cannot be compared for this, since a
// statement inserted later may have a higher index than the one after it.
std::vector<int32_t> order;

void find_addresses(tree_node_ptr t, int32_t stmt) {
  if (!t) return;
  if (t->ucode.Opc == Ulda && t->symbol >= 0) {
    addressed.insert(t->symbol);
    address_refs.emplace_back(stmt, t->symbol);
  }
  find_addresses(t->lchild, stmt);
  find_addresses(t->mchild, stmt);
  find_addresses(t->rchild, stmt);
}

void scan_procedure() {
  addressed.clear();
  address_refs.clear();
  order.assign(size_t(dd_next_stmt), -1);
  int32_t n = 0;
  // Runs before any loop is rewritten, so the positions and addresses describe the procedure as
  // st_norm received it.
  for (int32_t i = dd_last_stmt >= 0 ? 0 : -1; i != -1; i = dd_stmt_array[i].next_stmt) {
    order[size_t(i)] = n++;
    find_addresses(dd_stmt_array[i].statement, i);
    if (i == dd_last_stmt) break;
  }
}

// True when an indirect store might reach the symbol: it is equivalenced, its address is taken
// somewhere in the procedure, or it overlaps a symbol whose address is taken.
bool aliased(sym_loc s) {
  if (symtab[s].equivalenced || addressed.count(s)) return true;
  for (sym_loc a : addressed)
    if (st_equivalenced(a, s)) return true;
  return false;
}

// A bound counts as changed in three cases: it loads through memory and the loop stores through
// memory; it reads a symbol that an indirect store may reach; or it reads a symbol that the loop
// stores directly or through an overlapping one. For a bound n, a plain store to n in the body is
// enough.
bool changed_by_loop(tree_node_ptr bound, const Writes &w) {
  if (!bound) return false;
  Reads r;
  collect_reads(bound, r);
  if (r.memory && w.memory) return true;
  for (sym_loc s : r.symbols) {
    if (w.memory && aliased(s)) return true;
    for (sym_loc x : w.symbols)
      if (x == s || st_equivalenced(x, s)) return true;
  }
  return false;
}

// A Ulda of the index outside the loop's body lets a pointer reach it.
bool address_taken_outside(const dd_loop_struct &l) {
  int32_t first = order[size_t(l.body)];
  int32_t last = order[size_t(l.loop_trm)];
  for (const auto &[stmt, sym] : address_refs) {
    int32_t at = stmt < int32_t(order.size()) ? order[size_t(stmt)] : -1;
    // References between the body marker and the termination marker are passed over here. For the
    // index itself, normalize meets them while rewriting the body and calls dd_error.
    if (at >= first && at <= last) continue;
    if (sym == l.old_symbol || st_equivalenced(sym, l.old_symbol)) return true;
  }
  return false;
}

// The header and trailer are rebuilt from the loop record: anything in
// them that the rebuilding would drop or leave reading the source index
// keeps the loop as it is.
bool rebuildable(const dd_loop_struct &l) {
  // One exit jump at most: change_loop_vars remembers a single exit label and builds a single test
  // from it.
  int32_t jumps = 0;
  for (int32_t i = l.loop_begin; i != -1 && i != l.body; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (i == dd_last_stmt) return false;
    if (!t) continue;
    switch (t->ucode.Opc) {
      case Ulbgn: case Uctrl: case Ustep: case Uclbd: case Ucubd: case Uujp: case Uloc: case Ucomm:
        break;
      case Ustr:
        // Two stores can be rebuilt, the one that starts the index and the one that keeps the
        // upper bound. Any other would be lost when the header's stores are removed.
        if (t->symbol != l.old_symbol && !(t->mchild && t->mchild->ucode.Opc == Uubd)) return false;
        break;
      case Ufjp:
      case Utjp:
        if (++jumps > 1) return false;
        break;
      default:
        return false;
    }
  }
  // change_loop_vars turns each store of the trailer into a step of the new index by 1, so a
  // second store would step it twice.
  int32_t stores = 0;
  for (int32_t i = l.loop_trm; i != -1 && i != l.loop_end; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (i == dd_last_stmt) return false;
    if (!t) continue;
    switch (t->ucode.Opc) {
      case Ultrm: case Ulab: case Uloc: case Ucomm:
        break;
      case Ustr:
        if (t->symbol != l.old_symbol || ++stores > 1) return false;
        break;
      case Ufjp:
      case Utjp:
        break;
      default:
        return false;
    }
  }
  return true;
}

bool rewrite_is_exact(const dd_loop_struct &l) {
  // The sign must be tested before the symbol is used to index symtab.
  if (l.old_symbol < 0 || symtab[l.old_symbol].equivalenced) return false;
  if (!rebuildable(l)) return false;
  if (address_taken_outside(l)) return false;
  // The writes cover nested loops too, since the rebuilt header and trailer and the final value
  // evaluate the bounds again at points where those writes may already have happened.
  Writes w = loop_writes(l);
  return !changed_by_loop(l.sym_lower, w) && !changed_by_loop(l.sym_upper, w);
}

// Every loop nested inside first, at every depth.
void nested_loops(int32_t k, std::vector<int32_t> &out) {
  for (int32_t c = dd_loop_array[k].child; c != -1; c = dd_loop_array[c].sibling) {
    out.push_back(c);
    nested_loops(c, out);
  }
}

// Bounds such as those of an inner loop running from i to n are also held as trees in the loop
// records, apart from the statements. They must be rewritten too, because the inner loop's header
// is later rebuilt from its record. normalize may replace the root, so each result is stored back.
void check_children(int32_t curr_do) {
  std::vector<int32_t> loops{curr_do};
  nested_loops(curr_do, loops);
  for (int32_t k : loops) {
    dd_loop_struct &l = dd_loop_array[k];
    l.sym_upper = normalize(l.sym_upper);
    l.sym_lower = normalize(l.sym_lower);
    l.sym_step = normalize(l.sym_step);
    l.sym_iter = normalize(l.sym_iter);
  }
}

// ---- rebuilding the header and trailer ----

int32_t next_empty_slot(int32_t from) {
  for (int32_t i = from; i != -1; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    // Stopping at the body marker keeps header statements from being put into empty slots of the
    // body.
    if (t && t->ucode.Opc == Ulbdy) return -1;
    if (!t) return i;
    if (i == dd_last_stmt) return -1;
  }
  return -1;
}

// Places the new header statements in program order: first into slots emptied by remove_stmt,
// then, when none is left before the body, by inserting each one after the statement placed last.
struct Placer {
  int32_t scan;         // where the search for empty slots goes on
  int32_t last_placed;  // the statement placed last
  bool slots_left = true;

  void add_node(tree_node_ptr t) {
    if (slots_left) {
      int32_t slot = next_empty_slot(scan);
      if (slot != -1) {
        dd_stmt_array[slot].statement = t;
        last_placed = slot;
        // The slot is now filled, so the next search passes over it and finds one further on.
        scan = slot;
        return;
      }
      // Once the slots run out the search is not tried again, which keeps the remaining statements
      // behind those already placed.
      slots_left = false;
    }
    last_placed = uc_add_stmt(last_placed, t);
  }
};

// The record stays in the chain with a null tree, which makes it a slot that Placer can fill.
void remove_stmt(int32_t i) {
  uc_release(dd_stmt_array[i].statement);
  dd_stmt_array[i].statement = nullptr;
}

tree_node_ptr upper_tree(const dd_loop_struct &l) {
  return l.sym_upper ? uc_copy(l.sym_upper) : gn_int_const_node(l.upper_bnd);
}
tree_node_ptr lower_copy(const dd_loop_struct &l) {
  return l.sym_lower ? uc_copy(l.sym_lower) : gn_int_const_node(l.lower_bnd);
}

// Works from the loop record, so do_normalization and check_children must already have put the new
// bounds, step and index there. The old header is taken apart before the new one is placed, since
// its slots are used again.
void change_loop_vars(int32_t k) {
  dd_loop_struct &l = dd_loop_array[k];
  // Header, first pass.
  for (int32_t i = l.loop_begin; i != -1 && i != l.body; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t) continue;
    if (t->ucode.Opc == Uctrl) {
      tree_node_ptr c = uc_copy(l.index_var);
      c->ucode.Opc = Uctrl;
      uc_release(t);
      dd_stmt_array[i].statement = c;
    } else if (t->ucode.Opc == Ustep && t->ucode.I1 != l.step) {
      t->ucode.I1 = l.step;
    }
  }
  // Header, second pass.
  sym_loc upper_var = -1;
  int32_t exit_label = -1;
  for (int32_t i = l.loop_begin; i != -1 && i != l.body; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t) continue;
    switch (t->ucode.Opc) {
      case Uclbd:
      case Ucubd:
        remove_stmt(i);
        break;
      case Ustr:
        // The variable that held the source upper bound is kept for the new one; if there was
        // none, a temporary is made below.
        if (t->mchild && t->mchild->ucode.Opc == Uubd) upper_var = t->symbol;
        remove_stmt(i);
        break;
      case Ufjp:
      case Utjp:
        // Read before remove_stmt, which releases the tree that t points to.
        exit_label = t->ucode.I1;
        remove_stmt(i);
        break;
      default:
        break;
    }
  }
  // If no slot is free, the first new statement goes after Ustep, or after Ulbgn when there is no
  // Ustep.
  int32_t step_stmt = l.loop_begin;
  for (int32_t i = l.loop_begin; i != -1 && i != l.body; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t && t->ucode.Opc == Ustep) {
      step_stmt = i;
      break;
    }
  }
  Placer place{l.loop_begin, step_stmt};
  if (!l.sym_lower) {
    place.add_node(marker_node(Uclbd, l.lower_bnd));
    place.add_node(gn_symbol_str_node(new_sym, gn_int_const_node(l.lower_bnd)));
  } else {
    place.add_node(gn_symbol_str_node(new_sym, uc_make_node(Ulbd, Adt, uc_copy(l.sym_lower))));
  }
  if (!l.sym_upper) {
    place.add_node(marker_node(Ucubd, l.upper_bnd));
  } else {
    if (upper_var == -1) upper_var = st_temp(Jdt, 4);
    place.add_node(gn_symbol_str_node(upper_var, uc_make_node(Uubd, Adt, uc_copy(l.sym_upper))));
    // The trailer loads this variable for its test, so the header has to be built first.
    l.actual_upper = upper_var;
  }
  if (exit_label != -1) {
    // With two constant bounds the entry test is settled now. Bounds 1 to 0 give an unconditional
    // jump to the exit, while 1 to 4 need no jump at all.
    if (!l.sym_upper && !l.sym_lower) {
      if (l.upper_bnd < l.lower_bnd) place.add_node(uc_make_jump(Uujp, exit_label, nullptr));
    } else {
      tree_node_ptr cond = gn_sub_node(Jdt, upper_tree(l), lower_copy(l));
      // The subtraction is built for its two operands and then turned into the comparison upper <
      // lower, which jumps past the loop when there is nothing to run.
      cond->ucode.Opc = Ules;
      place.add_node(uc_make_jump(Utjp, exit_label, cond));
    }
  }
  // Trailer.
  for (int32_t i = l.loop_trm; i != -1 && i != l.loop_end; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t) continue;
    if (t->ucode.Opc == Ustr) {
      remove_stmt(i);
      dd_stmt_array[i].statement = gn_symbol_str_node(new_sym, gn_add_node(Jdt, load_new(), gn_int_const_node(1)));
    } else if (t->ucode.Opc == Ufjp || t->ucode.Opc == Utjp) {
      int32_t label = t->ucode.I1;
      remove_stmt(i);
      // The loop goes back while the new index differs from upper + 1. With upper bound 4 the body
      // runs for 1 to 4, then the index reaches 5 and control falls through. The constant is added
      // in unsigned arithmetic, so the largest bound wraps instead of overflowing.
      tree_node_ptr u1 = l.sym_upper
                             ? gn_add_node(Jdt, gn_symbol_lod_node(l.actual_upper), gn_int_const_node(1))
                             : gn_int_const_node(int32_t(uint32_t(l.upper_bnd) + 1u));
      tree_node_ptr cond = gn_sub_node(Jdt, load_new(), u1);
      cond->ucode.Opc = Uneq;
      dd_stmt_array[i].statement = uc_make_jump(Utjp, label, cond);
    }
    if (i == dd_last_stmt) break;
  }
}

// ---- the final value of the source index ----

tree_node_ptr store_old(tree_node_ptr value) { return gn_symbol_str_node(old_sym, value); }

// Gives the source index the value it had after the loop, count * S + L: for 1 to 10 by 3 that is
// 4 * 3 + 1 = 13. The count was taken from the source bounds by set_iterations, and
// do_normalization does not change it. L and S must still exist, so this runs before
// end_normalization.
void final_value(int32_t k) {
  dd_loop_struct &l = dd_loop_array[k];
  int32_t at = l.loop_end;
  // at moves along with each insertion, so the statements follow one another after loop_end.
  auto add = [&](tree_node_ptr t) { at = uc_add_stmt(at, t); };
  if (!l.sym_iter) {
    if (l.iterations > 0)
      add(store_old(gn_add_node(Jdt, gn_mpy_node(Jdt, gn_int_const_node(l.iterations), uc_copy(step_node)),
                                uc_copy(lower_tree))));
    else
      add(store_old(uc_copy(lower_tree)));
  } else {
    // Also for a loop of step 1 that was not normalised: its body no
    // longer steps the source index.
    int32_t label = uc_get_label();
    // Stored before the test: if the symbolic count is not greater than zero, the jump skips the
    // second store and this value remains.
    add(store_old(uc_copy(lower_tree)));
    tree_node_ptr cond = gn_sub_node(Jdt, uc_copy(l.sym_iter), gn_int_const_node(0));
    cond->ucode.Opc = Ugrt;
    add(uc_make_jump(Ufjp, label, cond));
    add(store_old(gn_add_node(Jdt, gn_mpy_node(Jdt, uc_copy(l.sym_iter), uc_copy(step_node)), uc_copy(lower_tree))));
    tree_node_ptr lab = uc_make_node(Ulab, Adt, nullptr);
    lab->ucode.I1 = label;
    lab->symbol = kLabelMark;
    add(lab);
  }
  dd_stmt_array[at].gen_kind = 1;
}

}  // namespace

void set_new_old_sym(sym_loc nsym, sym_loc osym) {
  new_sym = nsym;
  old_sym = osym;
}

// Takes over the tree and returns the one to use in its place, so the caller must store the
// result. Children are rewritten first; a node that does not name old_sym comes back with the rest
// of its contents unchanged.
tree_node_ptr normalize(tree_node_ptr node) {
  if (!node) return node;
  if (trace()) show("expression is : ", node);
  node->lchild = normalize(node->lchild);
  node->rchild = normalize(node->rchild);
  node->mchild = normalize(node->mchild);
  if (node->symbol != old_sym || old_sym < 0) return node;
  Uopcode o = node->ucode.Opc;
  if (needs_normalization) {
    if (o == Ulod || o == Uilod) {
      // For a loop from 1 to 10 by 3 the new index runs from 1 to 4, and at 4 the expression gives
      // (4 - 1) * 3 + 1 = 10. The shared trees are copied because the expression owns its parts.
      tree_node_ptr e = gn_add_node(Jdt, gn_mpy_node(Jdt, gn_sub_node(Jdt, load_new(), uc_copy(nlower_bnd)),
                                                     uc_copy(step_node)),
                                    uc_copy(lower_tree));
      if (trace()) show("Normalizing expr : ", e);
      e = uc_simplify(e);
      e->symbol = kIndexExprMark;
      if (trace()) show("Normalized expression : ", e);
      uc_release(node);
      return e;
    }
    // The index may change only through the loop itself once T runs it.
    if (o == Ulda) dd_error("Normalize called with illegal loop. \n");
    if (o == Ustr || o == Uistr) dd_error("Normalize screwed up with index var.\n");
    return node;
  }
  switch (o) {
    case Ulod:
    case Uilod: {
      tree_node_ptr t = load_new();
      if (trace()) show("Normalized : ", t);
      uc_release(node);
      return t;
    }
    case Ustr: {
      tree_node_ptr t = gn_symbol_str_node(new_sym, node->mchild);
      // Detached because the new store now owns the value; releasing the old node must not take it
      // along.
      node->mchild = nullptr;
      uc_release(node);
      return t;
    }
    case Uistr: {
      // An indirect store keeps its value in rchild, not in mchild as a direct store does.
      tree_node_ptr t = gn_symbol_str_node(new_sym, node->rchild);
      node->rchild = nullptr;
      uc_release(node);
      return t;
    }
    case Uctrl: {
      // The marker is changed in place: it describes the index by its type, block, offset and
      // length, and these must now be those of the new symbol.
      const sym_table_struct &e = symtab[new_sym];
      node->ucode.Dtype = Datatype(e.Dtype);
      node->ucode.Mtype = Mmt;
      node->ucode.I1 = e.blockno;
      node->ucode.offset = node->ucode.Constval.Ival = e.offset;
      node->ucode.Length = e.length;
      node->symbol = new_sym;
      return node;
    }
    case Ufjp: case Utjp: case Uujp: case Ulab:
      return node;
    case Ulda:
      dd_error("Normalize called with illegal loop. \n");
    default:
      if (trace()) show("Illegal kind of node : ", node);
      dd_error("Normalize screwed up with index var.\n");
  }
}

void do_normalization(int32_t curr_do) {
  dd_loop_struct &l = dd_loop_array[curr_do];
  // Just a constant step other than 1 is normalised; a symbolic step leaves the bounds as they
  // are.
  needs_normalization = !l.sym_step && l.step != 1;
  uc_release(lower_tree);
  uc_release(step_node);
  uc_release(nlower_bnd);
  if (needs_normalization) {
    // The source bounds are copied before the record is overwritten below.
    tree_node_ptr u = upper_tree(l);
    lower_tree = lower_copy(l);
    step_node = gn_int_const_node(l.step);
    // The new upper bound is the iteration count, (U - L + S) / S, because the new index starts at
    // 1. For 1 to 10 by 3 it is 12 / 3 = 4.
    tree_node_ptr nu = uc_simplify(gn_div_node(
        Jdt, gn_add_node(Jdt, gn_sub_node(Jdt, u, uc_copy(lower_tree)), uc_copy(step_node)), uc_copy(step_node)));
    if (trace()) show("Needs normalization, new upper bnd : ", nu);
    if (uc_is_constant(nu)) {
      l.upper_bnd = uc_constant_value(nu);
      uc_release(nu);
    } else {
      uc_release(l.sym_upper);
      l.sym_upper = nu;
    }
    l.lower_bnd = 1;
    l.step = 1;
    uc_release(l.sym_lower);
    l.sym_lower = nullptr;
    l.sym_step = nullptr;
    nlower_bnd = gn_int_const_node(1);
  } else {
    // The bounds stay as they are, so N equals L. final_value still needs L and S, since the
    // renamed body no longer updates the source index.
    lower_tree = lower_copy(l);
    step_node = l.sym_step ? uc_copy(l.sym_step) : gn_int_const_node(l.step);
    nlower_bnd = uc_copy(lower_tree);
  }
  l.normalized = needs_normalization ? 1 : 0;
  // Covers the body, including the headers and trailers of nested loops. The loop's own header and
  // trailer are left for change_loop_vars to rebuild.
  for (int32_t i = l.body; i != -1 && i != l.loop_trm; i = dd_stmt_array[i].next_stmt) {
    dd_stmt_struct &s = dd_stmt_array[i];
    if (s.statement) {
      if (trace()) show("Normalizing statement : ", s.statement);
      s.statement = normalize(s.statement);
      if (trace()) show("After normalizations : ", s.statement);
    }
    if (i == dd_last_stmt) break;
  }
}

void end_normalization() {
  uc_release(lower_tree);
  uc_release(step_node);
  uc_release(nlower_bnd);
  // Set to null so that a later call, from do_normalization or clear_procedure, does not release
  // the same trees again.
  lower_tree = step_node = nlower_bnd = nullptr;
}

void st_norm(int32_t num_dos) {
  if (num_dos > 0) scan_procedure();
  // Outer loops have lower numbers than the loops inside them, so an inner loop is reached after
  // check_children has put the outer index into its bounds.
  for (int32_t k = 0; k < num_dos; k++) {
    dd_loop_struct &l = dd_loop_array[k];
    if (l.ignore_loop) continue;
    if (!rewrite_is_exact(l)) {
      // The loop is not rewritten, and dd_replace_index_var later passes over it because of this
      // mark.
      l.ignore_loop = 1;
      continue;
    }
    old_sym = l.symbol;
    const sym_table_struct &src = symtab[old_sym];
    new_sym = st_temp(src.Dtype == kAnyType ? uint8_t(Jdt) : src.Dtype, src.length);
    // symbol now names the new index while old_symbol keeps the source one, which rebuildable and
    // dd_replace_index_var compare against.
    l.symbol = new_sym;
    uc_release(l.index_var);
    l.index_var = gn_symbol_lod_node(new_sym);
    symtab[new_sym].level = l.nlevel;
    symtab[new_sym].type = 1;
    do_normalization(k);
    check_children(k);
    final_value(k);
    change_loop_vars(k);
    end_normalization();
  }
  // With old_sym at -1 normalize replaces nothing, so a call outside a rewrite cannot act on a
  // symbol left from the last loop.
  old_sym = new_sym = -1;
}

void dd_replace_index_var() {
  // Renaming without normalisation: children, siblings, then the loop.
  struct Walk {
    static void loop(int32_t k) {
      if (k == -1) return;
      loop(dd_loop_array[k].child);
      loop(dd_loop_array[k].sibling);
      const dd_loop_struct &l = dd_loop_array[k];
      // Normalised loops have had their index replaced already, and ignored ones must keep their
      // source index.
      if (l.normalized || l.ignore_loop || l.symbol < 0 || l.old_symbol < 0) return;
      // Runs from loop_begin and so takes in the header and trailer. It stops before loop_end,
      // which leaves the stores that final_value placed after it writing to the source index.
      for (int32_t i = l.loop_begin; i != -1 && i != l.loop_end; i = dd_stmt_array[i].next_stmt) {
        rename(dd_stmt_array[i].statement, l.old_symbol, l.symbol);
        if (i == dd_last_stmt) break;
      }
    }
    static void rename(tree_node_ptr t, sym_loc from, sym_loc to) {
      if (!t) return;
      rename(t->lchild, from, to);
      rename(t->mchild, from, to);
      rename(t->rchild, from, to);
      if (t->symbol != from) return;
      if (t->ucode.Opc == Ulod) replace_lod_symbol(to, t);
      else if (t->ucode.Opc == Ustr) replace_str_symbol(to, t);
      else if (t->ucode.Opc == Ulda) dd_error("ERROR : Unimplemented operation for loops. ");
    }
  };
  // Loop 0 is the first outermost loop; the others are reached through its child and sibling
  // links.
  if (dd_next_do > 0) Walk::loop(0);
}
