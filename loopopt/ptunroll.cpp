// Loop unrolling: an innermost loop of step 1 gets a second loop after it
// whose body holds k copies of its own and whose index steps by k; the loop
// itself runs the remaining iterations, or goes when none or one remain.
#include <cstdio>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "ptunroll.h"
#include "uctree.h"
#include "ucutil.h"

namespace {

using elem = keyed_element<int32_t, int32_t>;
using list = keyed_list<int32_t, int32_t>;

list loop_list;    // candidate loops, key and val the loop
list symbol_list;  // key: a symbol given a fresh temporary, val: that temporary
list temp_list;    // key: a symbol copied into, val: the copying statement
// Indexed by symbol: the temporary whose value the symbol was last given by a recorded copy, or -1
// for none. It exists only between st_attrib and st_killattrib in unroll_this_loop, so the helpers
// that read it must run in between.
int32_t *symbol_assigned = nullptr;

bool tr() { return debug(dbg_unroll); }
dd_stmt_struct &st(int32_t i) { return dd_stmt_array[i]; }
tree_node_ptr tree(int32_t i) { return dd_stmt_array[i].statement; }
// A null tree reads as Unop, so walks over statements emptied by drop need no test of their own
// before they look at the opcode.
Uopcode op(tree_node_ptr t) { return t ? Uopcode(t->ucode.Opc) : Unop; }
dd_loop_struct &loop(int32_t k) { return dd_loop_array[k]; }
// The chain ends at dd_last_stmt, whatever that statement's own next_stmt holds; -1 is the end
// mark the walks here test for.
int32_t next_in(int32_t i) { return i == dd_last_stmt ? -1 : st(i).next_stmt; }

// New entries go to the head, so a search from the head meets the latest entry for a key first.
// rename_vars relies on this when one symbol is stored twice in a copy.
void push(list &l, int32_t key, int32_t val) {
  auto *e = static_cast<elem *>(dd_getmem(sizeof(elem)));
  if (!e) dd_error("ERROR : Compiler is out of memory.\n");
  e->key = key;
  e->val = val;
  e->next = l.head;
  l.head = e;
  if (!l.tail) l.tail = e;
}

void release(list &l) {
  for (elem *e = l.head; e;) {
    elem *n = e->next;
    dd_freemem(e);
    e = n;
  }
  l = list{};
}

tree_node_ptr label_node(int32_t label) {
  tree_node_ptr n = uc_make_node(Ulab, Adt);
  n->ucode.I1 = label;
  n->symbol = kLabelMark;
  return n;
}

// The node is built as a subtraction to get a two-operand node and then has its opcode
// overwritten; its Dtype stays Jdt unless the caller changes it.
tree_node_ptr compare(Uopcode opc, tree_node_ptr l, tree_node_ptr r) {
  tree_node_ptr c = gn_sub_node(Jdt, l, r);
  c->ucode.Opc = opc;
  return c;
}

// Only the tree goes. The statement keeps its slot and its links, so a walk can step on from a
// dropped statement, but must expect a null tree there.
void drop(int32_t i) {
  uc_release(tree(i));
  st(i).statement = nullptr;
}

// Also the range check that must come before a symbol is used to index symbol_assigned.
bool is_temp(sym_loc s) { return s >= kFirstSymbol && s < st_num_symbols(); }

// ---- candidates ----

void build_loop_list(int32_t d) {
  if (d == -1) return;
  if (loop(d).nlevel != 1) build_loop_list(loop(d).sibling);
  build_loop_list(loop(d).child);
  if (loop(d).child == -1 && !loop(d).unrolled && !loop(d).ignore_loop) push(loop_list, d, d);
}

// A loop qualifies only if it holds a direct or indirect store whose last entry in the loop stack
// is this loop; otherwise the answer is -1.
int32_t find_best_loop_to_unroll(int32_t d) {
  for (int32_t i = loop(d).do_index; i != -1 && i != loop(d).br_index; i = next_in(i)) {
    Uopcode o = op(tree(i));
    const auto *last = static_cast<loop_stack_struct *>(st(i).loops.tail);
    if ((o == Ustr || o == Uistr) && last && last->key == d) return d;
  }
  return -1;
}

int32_t find_loop_to_unroll() {
  elem *e = loop_list.head;
  if (!e) return -1;
  loop_list.head = e->next;
  if (!loop_list.head) loop_list.tail = nullptr;
  int32_t d = e->key;
  dd_freemem(e);
  return find_best_loop_to_unroll(d);
}

// ---- renaming and propagation over one copy [from, to] ----

template <class F>
void each_stmt(int32_t from, int32_t to, F f) {
  for (int32_t i = from; i != -1; i = next_in(i)) {
    f(i);
    if (i == to) break;
  }
}

bool copy_mark(uint8_t g) { return g == 2 || g == 3 || g == 4; }

// Records the marked statements of one copy that store one temporary straight into another. For "a
// = b" symbol_assigned[a] becomes b, and temp_list keeps the statement so that release_symbols can
// clear the entry and drop the statement later.
void build_list(int32_t from, int32_t to) {
  release(temp_list);
  each_stmt(from, to, [](int32_t i) {
    tree_node_ptr t = tree(i);
    if (!copy_mark(st(i).gen_kind) || op(t) != Ustr || op(t->mchild) != Ulod) return;
    if (!is_temp(t->symbol) || !is_temp(t->mchild->symbol)) return;
    symbol_assigned[t->symbol] = t->mchild->symbol;
    push(temp_list, t->symbol, i);
  });
}

// Rewrites the load in place with the type, block, offset and length of the other symbol, so the
// parent's pointer to the node stays valid.
void change_lod_node(tree_node_ptr n, sym_loc to) {
  const sym_table_struct &e = symtab[to];
  n->ucode.Dtype = Datatype(e.Dtype);
  n->ucode.Mtype = Memtype(e.Mtype);
  n->ucode.I1 = e.blockno;
  n->ucode.offset = e.offset;
  n->ucode.Length = e.length;
  n->symbol = to;
}

void find_and_replace(tree_node_ptr n) {
  if (!n) return;
  find_and_replace(n->lchild);
  find_and_replace(n->mchild);
  find_and_replace(n->rchild);
  if (op(n) != Ulod) return;
  for (elem *e = symbol_list.head; e; e = e->next)
    if (e->key == n->symbol) {
      change_lod_node(n, e->val);
      return;
    }
}

void check_and_change(tree_node_ptr n) {
  if (!n) return;
  check_and_change(n->lchild);
  check_and_change(n->mchild);
  check_and_change(n->rchild);
  if (op(n) == Ulod && is_temp(n->symbol) && symbol_assigned[n->symbol] != -1)
    change_lod_node(n, symbol_assigned[n->symbol]);
}

void copy_propagate(int32_t from, int32_t to) {
  each_stmt(from, to, [](int32_t i) { check_and_change(tree(i)); });
}

// Gives one copy its own temporaries, then lets it read through the copies recorded for the copy
// before it. symbol_assigned must therefore still describe the previous copy when this runs.
void rename_vars(int32_t from, int32_t to) {
  each_stmt(from, to, [](int32_t i) {
    tree_node_ptr t = tree(i);
    uint8_t g = st(i).gen_kind;
    // Loads are replaced before a store of the same statement range is recorded, so each one sees
    // only the renamings made earlier in this copy.
    if (copy_mark(g)) find_and_replace(t);
    if (g == 5 && op(t) == Ustr && is_temp(t->symbol)) {
      sym_loc x = t->symbol;
      sym_loc fresh = st_temp(symtab[x].Dtype, symtab[x].length);
      tree_node_ptr value = t->mchild;
      // The value is detached first; otherwise uc_release would free the tree that the new store
      // is about to take over.
      t->mchild = nullptr;
      uc_release(t);
      st(i).statement = gn_symbol_str_node(fresh, value);
      push(symbol_list, x, fresh);
      // This symbol was created after the table was filled with -1, so its entry has to be set
      // here.
      symbol_assigned[fresh] = -1;
    }
  });
  // The renamings hold for one copy only; the next copy makes its own.
  release(symbol_list);
  copy_propagate(from, to);
}

// Turns each load of the index into offset plus that load. With offset 2, a load of i becomes 2 +
// i. It returns at once after a change, because the sum contains a copy of the same load and
// descending into it would match again.
tree_node_ptr apply_change(tree_node_ptr n, sym_loc index, int32_t offset) {
  if (!n) return n;
  if (tr()) {
    std::printf("node is ");
    uc_print_tree(n);
    std::printf("\n");
  }
  if (op(n) == Ulod && n->symbol == index) {
    if (tr()) std::printf("Found it, changing it.\n");
    tree_node_ptr sum = gn_add_node(Jdt, gn_int_const_node(offset), uc_copy(n));
    // The load becomes the sum where it stands.
    *n = *sum;
    // The children now belong to n, so they are cut from the shell before it is released.
    sum->lchild = sum->mchild = sum->rchild = nullptr;
    uc_release(sum);
    return n;
  }
  n->lchild = apply_change(n->lchild, index, offset);
  n->mchild = apply_change(n->mchild, index, offset);
  n->rchild = apply_change(n->rchild, index, offset);
  return n;
}

// The result of apply_change can be ignored, as it changes nodes in place and hands back the root
// it was given.
void change_subscript(int32_t from, int32_t to, int32_t offset, sym_loc index) {
  each_stmt(from, to, [&](int32_t i) { apply_change(tree(i), index, offset); });
}

// Resets just the entries that build_list set. With del true it also removes the recorded copying
// statements, which is done once the following copy has been propagated and no longer reads their
// targets.
void release_symbols(bool del) {
  for (elem *e = temp_list.head; e; e = e->next) {
    symbol_assigned[e->key] = -1;
    if (del) drop(e->val);
  }
  release(temp_list);
}

// ---- the loop left behind ----

void remove_and_set_loop(int32_t l, int32_t n) {
  // Statements are sorted into lists first, since moving them during the walk would change the
  // links being followed.
  std::vector<int32_t> keep, gone;
  bool header = true;
  for (int32_t i = loop(l).loop_begin; i != -1 && i != loop(l).loop_end; i = next_in(i)) {
    if (i == loop(l).body) header = false;
    uint8_t g = st(i).gen_kind;
    if (header && g >= 2 && g <= 5)
      keep.push_back(i);
    else
      gone.push_back(i);
  }
  for (int32_t i : gone) drop(i);
  drop(loop(l).loop_end);
  for (int32_t i : keep) uc_move_stmt(st(loop(n).body).prev_stmt, i);
  loop(l).ignore_loop = 1;
  // No earlier loop runs now to set the index, so the new loop sets it to the lower bound itself,
  // right after its begin statement and thus ahead of the entry test that reads it.
  int32_t at = uc_add_stmt(loop(n).loop_begin, gn_symbol_str_node(loop(l).symbol, gn_int_const_node(loop(l).lower_bnd)));
  uc_copy_stmt_attrib(at, loop(n).loop_begin, n, l);
}

// Used when one iteration remains: without its jumps, header labels, bound statements and loop
// marks, the old loop is straight-line code that runs once. Other trailer statements stay.
void remove_branches(int32_t l) {
  for (int32_t i = loop(l).loop_begin; i != -1 && i != loop(l).body; i = next_in(i)) {
    tree_node_ptr t = tree(i);
    Uopcode o = op(t);
    bool bound = o == Ustr && t->mchild && (op(t->mchild) == Ulbd || op(t->mchild) == Uubd);
    if (o == Ufjp || o == Utjp || o == Ulab || o == Uclbd || o == Ucubd || o == Uctrl || o == Ustep || bound) drop(i);
  }
  drop(loop(l).loop_begin);
  drop(loop(l).body);
  for (int32_t i = loop(l).loop_trm; i != -1 && i != loop(l).loop_end; i = next_in(i))
    if (op(tree(i)) == Ufjp || op(tree(i)) == Utjp) drop(i);
  drop(loop(l).loop_trm);
  drop(loop(l).loop_end);
  loop(l).ignore_loop = 1;
}

// Builds a new tree on each call, so every expression that uses the bound owns its operand.
tree_node_ptr lower_of(int32_t l) {
  return loop(l).sym_lower ? uc_copy(loop(l).sym_lower) : gn_int_const_node(loop(l).lower_bnd);
}

// True when the label's statement lies in the loop's trailer.
bool label_in_trailer(int32_t l, int32_t label) {
  for (int32_t i = loop(l).loop_trm; i != -1 && i != loop(l).loop_end; i = next_in(i))
    if (op(tree(i)) == Ulab && tree(i)->ucode.I1 == label) return true;
  return false;
}

// Limits the old loop to count mod k iterations, worked out at run time. With lower bound 1, count
// 10 and k 4, r is 2 and u2 is 3: the old loop runs for 1 and 2, and the new one starts at 3 with
// 8 iterations left. Takes ownership of count, which becomes part of the mod tree.
void make_preloop(int32_t l, tree_node_ptr count, int32_t k, int32_t pos, int32_t exit_label) {
  sym_loc r = st_temp(Jdt, 4);
  sym_loc u2 = st_temp(Jdt, 4);
  int32_t at = uc_add_stmt(pos, gn_symbol_str_node(r, gn_mod_node(Jdt, count, gn_int_const_node(k))));
  uc_copy_stmt_attrib(at, pos, l, l);
  at = uc_add_stmt(at, gn_symbol_str_node(u2, gn_add_node(Jdt, lower_of(l), gn_symbol_lod_node(r))));
  uc_copy_stmt_attrib(at, pos, l, l);
  // The skip must land where the new loop still runs: in the trailer, or
  // on a fresh label between the two loops.
  if (exit_label == -1 || !label_in_trailer(l, exit_label)) {
    exit_label = uc_get_label();
    int32_t lab = uc_add_stmt(loop(l).loop_end, label_node(exit_label));
    uc_copy_stmt_attrib(lab, loop(l).loop_end, l, l);
    // The label stands after the old loop's end, so it belongs one nesting level further out.
    st(lab).nlevel = int16_t(loop(l).nlevel - 1);
  }
  // u2 < lower + 1 holds when the remainder is 0; the old loop is then skipped, as its body would
  // otherwise run once before the trailer test.
  tree_node_ptr cond = compare(Ules, gn_symbol_lod_node(u2),
                               gn_add_node(Jdt, lower_of(l), gn_int_const_node(1)));
  at = uc_add_stmt(st(loop(l).body).prev_stmt, uc_make_jump(Utjp, exit_label, cond));
  uc_copy_stmt_attrib(at, loop(l).body, l, l);
  tree(loop(l).body)->ucode.Lexlev |= 1;
  for (int32_t i = loop(l).loop_trm; i != -1 && i != loop(l).loop_end; i = next_in(i)) {
    tree_node_ptr t = tree(i);
    if ((op(t) != Ufjp && op(t) != Utjp) || !t->mchild) continue;
    tree_node_ptr old = t->mchild;
    // Only the operands change: the old operator, the data type and the jump's target are kept,
    // and the limit becomes u2. The first conditional jump in the trailer is the one rewritten.
    t->mchild = compare(op(old), uc_copy(loop(l).index_var), gn_symbol_lod_node(u2));
    t->mchild->ucode.Dtype = old->ucode.Dtype;
    uc_release(old);
    break;
  }
}

// True when a statement that register allocation made or marked stands in
// the body: the propagation between copies would read a temporary of the
// wrong iteration.
bool holds_allocation(int32_t l) {
  for (int32_t i = loop(l).do_index; i != -1 && i != loop(l).br_index; i = next_in(i))
    if (tree(i) && st(i).gen_kind >= 2 && st(i).gen_kind <= 5) return true;
  return false;
}

}  // namespace

// Refuses bodies with calls or jumps. A label is accepted only directly after the body statement,
// the one place unroll_this_loop steps over when it copies.
bool unrollable(int32_t d) {
  for (int32_t i = loop(d).do_index; i != -1 && i != loop(d).br_index; i = next_in(i)) {
    Uopcode o = op(tree(i));
    if (o == Ucup || o == Uicuf || o == Ufjp || o == Utjp || o == Uujp || o == Uijp) return false;
    // A label copied k times would be defined k times.
    if (o == Ulab && i != st(loop(d).body).next_stmt) return false;
  }
  return true;
}

// True when curr_do begins after prev_do ends with nothing but emptied statements between them; a
// statement without a tree does not count.
bool next_to_each_other(int32_t prev_do, int32_t curr_do) {
  if (prev_do == -1 || curr_do == -1) return false;
  for (int32_t i = next_in(loop(prev_do).loop_end); i != -1; i = next_in(i)) {
    if (i == loop(curr_do).loop_begin) return true;
    if (tree(i)) return false;
  }
  return false;
}

// Builds the new loop after the old one, then cuts the old one down to the remainder. A positive
// amt sets the number of copies directly; otherwise it is chosen from the body size. The stmt_no
// values must be current, because the size is a difference of two of them.
void unroll_this_loop(int32_t l, int32_t amt) {
  if (tr()) std::printf("Unrolling loop : %d\n", l);
  int32_t exit_label = -1;
  int32_t pos = st(loop(l).body).prev_stmt;
  // The first jump in the header gives both the exit label and the place after which make_preloop
  // puts its computations; without one, they go just before the body statement.
  for (int32_t i = loop(l).loop_begin; i != -1 && i != loop(l).body; i = next_in(i)) {
    Uopcode o = op(tree(i));
    if (o == Ufjp || o == Utjp || o == Uujp) {
      exit_label = tree(i)->ucode.I1;
      pos = i;
      break;
    }
  }
  loop(l).num_stmts = st(loop(l).br_index).stmt_no - st(loop(l).do_index).stmt_no;
  int32_t k = amt;
  if (amt <= 0) {
    // An empty body gives no quotient.
    if (loop(l).num_stmts == 0) return;
    long q = unroll_threshold / loop(l).num_stmts;
    // A quotient of 0 to 3 means no unrolling. With a threshold of 100, a body of 20 statements
    // gives 5 and so 4 copies, while one of 30 gives 3 and is left alone.
    k = q >= 0 && q <= 3 ? 0 : 4;
  }
  // These exits come before the new loop is allocated and before any statement is added, so a
  // refused loop keeps its code.
  if (k <= 0 || loop(l).step != 1 || loop(l).sym_step) return;
  if (holds_allocation(l)) return;
  tree_node_ptr count = loop(l).sym_iter ? uc_copy(loop(l).sym_iter) : gn_int_const_node(loop(l).iterations);
  int32_t n = dd_get_a_loop();
  {
    dd_loop_struct &L = loop(l);
    dd_loop_struct &N = loop(n);
    N.sibling = L.sibling;
    L.sibling = int16_t(n);
    N.nlevel = L.nlevel;
    N.iterations = L.iterations;
    N.sym_iter = uc_copy(L.sym_iter);
    N.index_var = uc_copy(L.index_var);
    N.sym_upper = uc_copy(L.sym_upper);
    N.sym_lower = uc_copy(L.sym_lower);
    N.upper_bnd = L.upper_bnd;
    N.actual_upper = L.actual_upper;
    N.lower_bnd = L.lower_bnd;
    N.symbol = L.symbol;
    N.old_symbol = L.old_symbol;
    N.step = k;
    // Keeps build_loop_list from offering the new loop as a candidate.
    N.unrolled = 1;
  }
  sym_loc t = loop(l).symbol;
  // Yields a new tree for one past the upper bound, since both the entry test and the closing test
  // need their own. A symbol holding the actual upper bound comes first, then a symbolic bound,
  // then the constant.
  auto u_plus_1 = [&]() -> tree_node_ptr {
    if (loop(l).actual_upper >= 0)
      return gn_add_node(Jdt, gn_symbol_lod_node(loop(l).actual_upper), gn_int_const_node(1));
    if (loop(l).sym_upper) return gn_add_node(Jdt, uc_copy(loop(l).sym_upper), gn_int_const_node(1));
    return gn_int_const_node(int32_t(uint32_t(loop(l).upper_bnd) + 1u));
  };
  int32_t at = loop(l).loop_end;
  // Appends after the last added statement, so the new loop's code comes out in the order of the
  // calls. Attributes are taken from the statement it is modelled on, with loop l replaced by n.
  auto add = [&](tree_node_ptr tree_, int32_t like) {
    at = uc_add_stmt(at, tree_);
    uc_copy_stmt_attrib(at, like, n, l);
    return at;
  };
  int32_t x = uc_get_label();
  int32_t y = uc_get_label();
  loop(n).loop_begin = add(uc_copy(tree(loop(l).loop_begin)), loop(l).loop_begin);
  // The old loop may already have done everything, as with 3 iterations and 4 copies; the index is
  // then past the upper bound and control goes to x, behind the new loop.
  add(uc_make_jump(Ufjp, x, compare(Ules, uc_copy(loop(l).index_var), u_plus_1())), loop(l).loop_begin);
  tree_node_ptr lbdy = uc_copy(tree(loop(l).body));
  lbdy->ucode.Lexlev |= 1;
  loop(n).body = add(lbdy, loop(l).body);
  int32_t ylab = add(label_node(y), loop(l).body);
  // The body copies.
  st_attrib(&symbol_assigned, 4);
  for (sym_loc s = 0; s < st_num_symbols(); s++) symbol_assigned[s] = -1;
  // Skips the statement right after the body statement, where the old loop's own label may stand;
  // label y takes its place in the new loop.
  int32_t first = next_in(next_in(loop(l).body));
  for (int32_t c = 0; c < k; c++) {
    // Start of this copy, set by the first statement that still has a tree. It stays -1 if there
    // was nothing to copy.
    int32_t from = -1;
    for (int32_t i = first; i != -1 && i != loop(l).loop_trm; i = next_in(i)) {
      if (!tree(i)) continue;
      int32_t j = add(uc_copy(tree(i)), i);
      if (from == -1) from = j;
      if (tr()) {
        std::printf("Copied statement : ");
        uc_print_tree(tree(j));
        std::printf("\n");
      }
    }
    if (from == -1) continue;
    // The first copy uses the index as it is, so it needs no renaming or offset; its copying
    // statements are recorded for the second copy.
    if (c == 0) {
      build_list(from, at);
    } else {
      // The order matters: renaming reads the previous copy's records, release_symbols then clears
      // them and drops their statements, and only after that may this copy record its own.
      rename_vars(from, at);
      change_subscript(from, at, c, t);
      release_symbols(true);
      build_list(from, at);
    }
  }
  // No further copy follows to read through the last one's records, so its copying statements are
  // kept.
  release_symbols(false);
  st_killattrib(&symbol_assigned);
  loop(n).loop_trm = add(uc_copy(tree(loop(l).loop_trm)), loop(l).loop_trm);
  add(gn_symbol_str_node(t, gn_add_node(Jdt, gn_symbol_lod_node(t), gn_int_const_node(k))), loop(l).loop_trm);
  // An equality test is enough because the iterations left are a multiple of k: from 3 to 10 with
  // k 4 the index goes 3, 7, 11, and 11 is the upper bound plus 1.
  add(uc_make_jump(Ufjp, y, compare(Uequ, gn_symbol_lod_node(t), u_plus_1())), loop(l).loop_trm);
  loop(n).loop_end = add(uc_copy(tree(loop(l).loop_end)), loop(l).loop_end);
  int32_t xlab = add(label_node(x), loop(l).loop_end);
  st(xlab).nlevel = int16_t(loop(l).nlevel - 1);
  loop(n).do_index = next_in(loop(n).body);
  loop(n).br_index = loop(n).loop_trm;
  (void)ylab;
  // A constant count settles the old loop's fate now. With k 4, 8 iterations leave 0 and the loop
  // goes, 9 leave 1 and it becomes straight code, 10 leave 2 and it stays as a loop. The first two
  // cases must release count, as only make_preloop consumes it.
  if (!loop(l).sym_iter) {
    int32_t r = loop(l).iterations % k;
    if (r == 0) {
      uc_release(count);
      remove_and_set_loop(l, n);
    } else if (r == 1) {
      uc_release(count);
      remove_branches(l);
    } else {
      make_preloop(l, count, k, pos, exit_label);
    }
  } else {
    make_preloop(l, count, k, pos, exit_label);
  }
}

void pt_basic_unroll(int32_t d) {
  // unroll_this_loop measures the body by statement numbers, so they are set before any loop is
  // looked at.
  dd_set_stmtnos();
  release(loop_list);
  build_loop_list(d);
  for (;;) {
    int32_t l = find_loop_to_unroll();
    if (l == -1 || loop(l).ignore_loop || loop(l).unrolled || loop(l).child != -1) break;
    if (unrollable(l)) unroll_this_loop(l, 0);
    // Set for refused loops too, so a later build of the list passes over them.
    loop(l).unrolled = 1;
  }
  // Frees the candidates still listed when the walk stopped early.
  release(loop_list);
}
