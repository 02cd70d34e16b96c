// Register allocation over a loop nest: choosing the dependence edges whose
// element can live in a scalar temporary, the true and output allocators,
// the register budget and the removal of copies between temporaries.
#include <cstdio>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "pt.h"
#include "simplify.h"
#include "ucutil.h"
#include "uctree.h"

namespace {

using reg_list_struct = keyed_element<int32_t, int32_t>;  // key: edge, val: statement
using reg_list_type = keyed_list<int32_t, int32_t>;

// Bit mask that pt_regalloc clears on entry and returns. A bit is set once the matching allocator
// has been called, even if that allocator then gave up: 0x08 carried true, 0x02 carried input,
// 0x04 loop-independent true, 0x10 loop-independent output, 0x01 loop-independent input. The
// carried output case sets 0x11, so it shares two of those bits. A nonzero result therefore means
// "tried", not "changed".
int32_t nothing_done = 0;
// No pi-block is ever chosen to receive the statements split off.
const int32_t curr_pib = -1;

bool tr() { return debug(dbg_regalloc); }
void tree_nl(tree_node_ptr t) {
  uc_print_tree(t);
  std::printf("\n");
}

dd_stmt_struct &st(int32_t i) { return dd_stmt_array[i]; }
tree_node_ptr tree(int32_t i) { return dd_stmt_array[i].statement; }
// A null tree yields Unop, so callers can test the opcode of a missing child or an emptied
// statement without a null check first.
Uopcode op(tree_node_ptr t) { return t ? Uopcode(t->ucode.Opc) : Unop; }
dd_node_edges_struct &edge(int32_t e) { return dd_node_edges[e]; }
dd_stmt_edges_struct &rec(int32_t r) { return dd_stmt_edges[r]; }

// ---- candidate lists ----

void push_front(reg_list_type &l, int32_t key, int32_t val) {
  // The entry comes from dd_getmem and belongs to the list until empty() frees it. Pushing at the
  // front reverses the order: edges 5, 7, 9 pushed in turn are read back as 9, 7, 5, which
  // sort_indep_list counts on when it reverses its input candidates again.
  auto *e = static_cast<reg_list_struct *>(dd_getmem(sizeof(reg_list_struct)));
  if (!e) dd_error("ERROR : Compiler is out of memory.\n");
  e->key = key;
  e->val = val;
  e->next = l.head;
  l.head = e;
  // The first entry is also the last one; push_back depends on the tail being right after a push
  // at the front.
  if (!l.tail) l.tail = e;
}

void push_back(reg_list_type &l, reg_list_struct *e) {
  // Appends an entry that already exists, so the entry must have been unlinked from its former
  // list: its next pointer is overwritten here.
  e->next = nullptr;
  if (l.tail)
    l.tail->next = e;
  else
    l.head = e;
  l.tail = e;
}

// Takes e (whose predecessor is prev, or none) out of l.
void unlink(reg_list_type &l, reg_list_struct *prev, reg_list_struct *e) {
  // Ownership passes to the caller, as nothing is freed. The entry's next pointer is cleared at
  // the end, so a loop that goes on through the list has to read the successor before this call.
  if (prev)
    prev->next = e->next;
  else
    l.head = e->next;
  if (l.tail == e) l.tail = prev;
  e->next = nullptr;
}

void empty(reg_list_type &l) {
  for (reg_list_struct *e = l.head; e;) {
    // The successor is read before the entry is freed, since the link lives inside the freed
    // memory.
    reg_list_struct *n = e->next;
    dd_freemem(e);
    e = n;
  }
  // Head and tail both return to null, so the list can be filled again at once and a second call
  // on it does nothing.
  l = reg_list_type{};
}

// The two lists of one pt_regalloc call; kept here so that an abandoned
// procedure's lists are freed by the next call.
reg_list_type cand_list;
reg_list_type indep_list;

// ---- conflict tests ----

// The incoming record of statement s for reference node, or -1.
int32_t sink_record(int32_t s, tree_node_ptr node) {
  // Records are matched by node pointer, not by comparing trees. Once an edge's node has been
  // swapped for a copy of a temporary's load, the lookup can come back with -1, which the conflict
  // tests read as "no incoming edges, no conflict".
  if (s < 0) return -1;
  for (int32_t r = st(s).sink_edges; r != -1; r = rec(r).next_stmt_edge)
    if (rec(r).node == node) return r;
  return -1;
}

// Decides whether the sink of a carried candidate can take its value from a temporary. It walks
// the edges that enter the same sink reference and returns 0 at the first one that could supply or
// overwrite the element in some other way, 1 if there is none. Level 10 stands for a
// loop-independent edge; lower numbers are loop nesting levels, larger meaning deeper.
int32_t pt_no_conflicting_edges(int32_t edge_index, int32_t source_stmt, DEP_KIND dep_kind) {
  const dd_node_edges_struct &c = edge(edge_index);
  int32_t n = c.level;
  int32_t r = sink_record(c.sink, c.sink_node);
  if (r == -1) return 1;
  int32_t e = rec(r).first_edge;
  for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_sink_edge) {
    const dd_node_edges_struct &x = edge(e);
    // One edge at the candidate's own level that is marked as not allocatable rejects the
    // candidate, whatever its kind, unless it is an input edge.
    if (!x.regallocatable && x.level == n && x.kind_of_dep != dd_INPUT) {
      if (tr()) std::printf("Returning false due to no register allocatable.\n");
      return 0;
    }
    if (x.kind_of_dep == dd_TRUE) {
      // A second statement that feeds the sink through the same loop rules the candidate out,
      // because a single temporary would carry the value of source_stmt alone.
      if (x.level == n && x.src != source_stmt) {
        if (tr()) {
          std::printf("cur_source is %d, source_stmt is %d\n", x.src, source_stmt);
          std::printf("Edge is %d\n", e);
        }
        return 0;
      }
      // A true edge carried by a loop deeper than the candidate's means the element is rewritten
      // inside that loop. With a candidate at level 1, an edge at level 2 rejects it, while one at
      // level 10 passes on to the next test.
      if (x.level > n && x.level < 10) {
        if (tr()) std::printf("Returning false due to cur_nesting < dd_LEVEL\n");
        return 0;
      }
      // A store in the same iteration reaches the sink, so the value kept from the previous
      // iteration would be stale there. Output candidates are not stopped by this, as they don't
      // replace the sink with a load.
      if (x.level == 10 && (dep_kind == dd_INPUT || dep_kind == dd_TRUE)) {
        if (tr()) std::printf("Returning false due to true loop independent\n");
        return 0;
      }
    } else if (x.kind_of_dep == dd_ANTI) {
      if (x.level > n && x.level < 10) {
        if (tr()) std::printf("Returning false as cur_nesting %d %d\n", n, x.level);
        return 0;
      }
      // An input candidate's sink may not be overwritten between the two
      // loads at any level.
      if (dep_kind == dd_INPUT) {
        if (tr()) std::printf("Returning false due to anti loop independent\n");
        return 0;
      }
    }
    if (tr()) std::printf("checking edge %d\n", e);
  }
  return 1;
}

// The counterpart of pt_no_conflicting_edges for loop-independent output and input candidates,
// called from sort_indep_list. It returns 1 when the sink has no incoming record or the source
// statement is negative, and 0 when a true edge or a carried anti edge from the source or beyond
// reaches the sink.
int32_t pt_no_true_edges(int32_t edge_index, int32_t source_stmt) {
  const dd_node_edges_struct &c = edge(edge_index);
  int32_t r = sink_record(c.sink, c.sink_node);
  if (r == -1 || source_stmt < 0) return 1;
  int32_t e = rec(r).first_edge;
  for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_sink_edge) {
    const dd_node_edges_struct &x = edge(e);
    // Edges carried by loops other than the one at the source's nesting level are passed over. For
    // a source at nesting level 2, edges of level 2 and 10 are examined and those of level 1 are
    // skipped.
    if (x.level != 10 && x.level != st(source_stmt).nlevel) continue;
    if (x.kind_of_dep == dd_TRUE && (x.sink_node == c.sink_node || x.sink_node == c.source_node)) {
      if (tr()) std::printf("Returning false due to %d and %d\n", x.src >= 0 ? st(x.src).stmt_no : -1,
                            st(source_stmt).stmt_no);
      return 0;
    }
    // The reading statement is numbered at or after the source, so it may read the element from
    // memory after the source has stored it. Dropping the source's store would then change what it
    // reads.
    if (x.kind_of_dep == dd_ANTI && x.sink_node == c.sink_node && x.level != 10 && x.src >= 0 &&
        st(x.src).stmt_no >= st(source_stmt).stmt_no) {
      if (tr()) std::printf("Returning false due to edge %d\n", e);
      return 0;
    }
  }
  return 1;
}

// ---- shared rewriting steps ----

// The parent of the first subtree identical to want under c (parent p),
// code 1 left, 2 middle, 3 right; null when none.
tree_node_ptr find_ilod_node(tree_node_ptr want, tree_node_ptr c, int32_t &code, tree_node_ptr p) {
  // Trees are compared by structure, since the node an edge names is a copy and not the node
  // inside the statement. The parent is returned rather than the match, because the caller has to
  // overwrite the child slot. Direct children are tried right, left, middle before any of them is
  // searched deeper, so the first match in that order wins.
  if (!c || !want) return nullptr;
  if (tr()) {
    std::printf("Entered find_ilod_node with nodes : ");
    uc_print_tree(want);
    uc_print_tree(c);
    std::printf("\n");
  }
  if (uc_identical(c, want)) {
    // A match at the root without a parent has no slot to overwrite and counts as not found.
    if (!p) return nullptr;
    // Only the outermost call can get here, since the children are compared before the search
    // descends. The code follows from where a store keeps its value: the right child of Uistr, the
    // middle child of Ustr. Under another parent it is 0, which replace_child reports as an error.
    code = op(p) == Uistr ? 3 : op(p) == Ustr ? 2 : 0;
    return p;
  }
  if (c->rchild && uc_identical(c->rchild, want)) {
    code = 3;
    return c;
  }
  if (c->lchild && uc_identical(c->lchild, want)) {
    code = 1;
    return c;
  }
  if (c->mchild && uc_identical(c->mchild, want)) {
    code = 2;
    return c;
  }
  for (tree_node_ptr ch : {c->lchild, c->rchild, c->mchild})
    if (tree_node_ptr r = find_ilod_node(want, ch, code, c)) return r;
  return nullptr;
}

// Searches want in statement s from its stored value (a store) or its
// whole tree.
tree_node_ptr find_in_stmt(tree_node_ptr want, int32_t s, int32_t &code) {
  // For a store the search starts at the stored value, so a matching load inside the address of an
  // indirect store is not found and is left as it is.
  tree_node_ptr t = tree(s);
  if (op(t) == Uistr) return find_ilod_node(want, t->rchild, code, t);
  if (op(t) == Ustr) return find_ilod_node(want, t->mchild, code, t);
  return find_ilod_node(want, t, code, nullptr);
}

void replace_child(tree_node_ptr parent, int32_t code, tree_node_ptr with, const char *error) {
  tree_node_ptr *slot = code == 1 ? &parent->lchild : code == 2 ? &parent->mchild : code == 3 ? &parent->rchild : nullptr;
  if (!slot) dd_error(error);
  if (tr()) {
    std::printf(code == 1 ? "Its the left child : " : code == 2 ? "Its the middle child : " : "Its the right child : ");
    tree_nl(*slot);
  }
  // The old child stays alive: dependence edges still name it.
  *slot = with;
}

// The loop of statement s's loops list whose nesting level is level, or -1.
int32_t carrying_loop(int32_t s, int32_t level) {
  // The first entry with the wanted level wins, and negative keys are skipped because they can't
  // index the loop array. Callers treat -1 differently: add_preload reports an error, while the
  // output and input allocators fall back on the last loop in the statement's list.
  for (auto *e = static_cast<loop_stack_struct *>(st(s).loops.head); e; e = e->next)
    if (e->key >= 0 && dd_loop_array[e->key].nlevel == level) return e->key;
  return -1;
}

void pt_add_loop_info(int32_t new_stmt, int32_t old_stmt) {
  // The entries are copied, not shared, so each statement has a list of its own. Appending keeps
  // the order, which matters because the allocators read the tail entry as the fallback loop.
  short_list fresh;
  for (auto *e = static_cast<loop_stack_struct *>(st(old_stmt).loops.head); e; e = e->next) {
    auto *n = static_cast<loop_stack_struct *>(dd_getmem(sizeof(loop_stack_struct)));
    if (!n) dd_error("ERROR : Compiler is out of memory.\n");
    n->key = e->key;
    n->val = e->val;
    n->next = nullptr;
    if (fresh.tail)
      static_cast<loop_stack_struct *>(fresh.tail)->next = n;
    else
      fresh.head = n;
    fresh.tail = n;
  }
  st(new_stmt).loops = fresh;
}

void pt_add_to_piblock(int32_t cur_stmt) {
  if (tr()) std::printf("Entered pt_add_to_piblock with %d\n", cur_stmt);
  if (curr_pib == -1) return;
}

// Moves every edge of record r except input edges to new_stmt.
void pt_move_edges(int32_t new_stmt, int32_t, int32_t r) {
  // After a store is split, the edges must leave from the statement that now writes memory. Input
  // edges stay with the old statement, where the loads are. For a chain of true, input and output
  // edges, the input edge becomes the first one and its link skips the output edge.
  int32_t prev = -1;
  int32_t e = rec(r).first_edge;
  // The count is read once up front and each successor before its edge is moved, because
  // dd_move_edge relinks the edge and works on the same record.
  for (int32_t k = 0, n = rec(r).no_of_edges; e != -1 && k < n; k++) {
    int32_t succ = edge(e).next_src_edge;
    if (edge(e).kind_of_dep == dd_INPUT) {
      prev = e;
    } else {
      if (prev == -1)
        rec(r).first_edge = succ;
      else
        edge(prev).next_src_edge = succ;
      // When the final edge leaves, the last one kept becomes the end of the record; prev is -1 if
      // none was kept.
      if (rec(r).last_edge == e) rec(r).last_edge = prev;
      dd_move_edge(new_stmt, e, r);
    }
    e = succ;
  }
}

// The pre-load of tree value into temp at the end of the header of the
// loop of level that encloses statement s.
int32_t add_preload(int32_t s, int32_t level, sym_loc temp, tree_node_ptr value, uint8_t mark = 4) {
  // The temporary needs a value before the first iteration, when no earlier iteration has filled
  // it. The load goes right before the body marker of the carrying loop, so it runs on entry and
  // not once per iteration. The value tree becomes part of the new statement, so callers pass a
  // copy.
  int32_t loop = carrying_loop(s, level);
  if (loop == -1) dd_error("Could not find the loop that has this edge. \n");
  tree_node_ptr t = gn_symbol_str_node(temp, value);
  if (tr()) {
    std::printf("adding stmt : \n");
    tree_nl(t);
  }
  int32_t p = uc_add_stmt(st(dd_loop_array[loop].body).prev_stmt, t);
  // The input allocator passes mark 5, others take the default 4. Together with reg_added this
  // tells later steps that allocation made the statement; copy_statement accepts marks 2, 3 and 4.
  st(p).gen_kind = mark;
  st(p).reg_added = 1;
  if (tr()) {
    std::printf("stmt after being added : \n");
    tree_nl(tree(p));
  }
  return p;
}

// ---- true dependences ----

void pt_change_true_edge_info(int32_t source_stmt, tree_node_ptr source_node, tree_node_ptr cur_node,
                              int32_t level) {
  // Brings the edges leaving the source up to date after its sink load became a temporary. Edges
  // at the allocated level that name the old node are dropped, as that dependence no longer goes
  // through memory. Edges at other levels stay and name the temporary's load instead. The node is
  // matched by pointer.
  if (source_stmt == -1) return;
  if (tr()) {
    std::printf("Entered pt_change_edge_info %x ", uc_node_number(source_node));
    tree_nl(source_node);
  }
  for (int32_t r = st(source_stmt).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t prev = -1, kept = 0;
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0, n = rec(r).no_of_edges; e != -1 && k < n; k++) {
      dd_node_edges_struct &x = edge(e);
      int32_t succ = x.next_src_edge;
      bool touches = x.sink_node == source_node || x.source_node == source_node;
      if (touches && x.level == level) {
        if (prev == -1)
          rec(r).first_edge = succ;
        else
          edge(prev).next_src_edge = succ;
      } else {
        if (touches) {
          // Each edge gets a copy of its own, because cur_node itself now sits inside a statement
          // tree.
          if (x.sink_node == source_node) x.sink_node = uc_copy(cur_node);
          if (x.source_node == source_node) x.source_node = uc_copy(cur_node);
        }
        prev = e;
        kept++;
      }
      e = succ;
    }
    // Loops over a record stop at this count, so it has to match the edges that are still linked.
    rec(r).no_of_edges = kept;
  }
}

// What true_source_side hands to the forward and backward allocators. The contents count only when
// it returned true.
struct source_side {
  int32_t stmt;          // the new source statement
  sym_loc temp;          // T1
  tree_node_ptr value;   // the stored value's tree, where a same-statement sink is sought
  tree_node_ptr parent;  // its parent
};

// Makes sure the source value is held in a temporary and says which one. A scalar store into a
// temporary is used as it stands, and a store already split off (mark 4) gives the temporary it
// stores. Any other indirect store A(i) = v is split into T1 = v, which keeps statement s, and
// A(i) = T1 right after it. False means nothing was changed and the caller gives up.
bool true_source_side(int32_t edge_index, int32_t s, int32_t dep_index, bool forward, source_side &out) {
  tree_node_ptr r = tree(s);
  if (op(r) == Ustr) {
    if (r->symbol < kFirstSymbol || r->symbol >= st_num_symbols() || !symtab[r->symbol].is_temp) return false;
    out = {s, r->symbol, r->mchild, r};
    return true;
  }
  if (op(r) != Uistr) return false;
  if (st(s).gen_kind == 4) {
    if (op(r->rchild) != Ulod)
      dd_error(forward ? "loopopt : Internal Error : Illegal rhs of true reg allocation."
                       : "loopopt : Internal Error : Illegal rhs of true reg allocation .");
    out = {s, r->rchild->symbol, uc_copy(r->rchild), r};
    return true;
  }
  tree_node_ptr value = r->rchild;
  // The value is detached before it goes into the new scalar store, so it never hangs under two
  // parents. The old root is then reused as the tree of the added memory store.
  r->rchild = nullptr;
  sym_loc t1 = st_temp(uint8_t(r->ucode.Dtype), r->ucode.Length);
  st(s).statement = gn_symbol_str_node(t1, value);
  r->rchild = gn_symbol_lod_node(t1);
  int32_t k = uc_add_stmt(s, r);
  st(k).gen_kind = 4;
  st(k).reg_added = 1;
  // Statement s no longer writes memory, so its edges move to the new store k, and k takes over
  // the loop list and nesting level that later steps look up.
  pt_move_edges(k, edge_index, dep_index);
  pt_add_loop_info(k, s);
  st(k).nlevel = st(s).nlevel;
  pt_add_to_piblock(k);
  if (tr()) {
    std::printf("Added def statement : ");
    tree_nl(tree(k));
  }
  // The statement returned is k, which now has the edges, but value and parent point into s, where
  // a load belonging to the same original statement is still to be found.
  out = {k, t1, value, tree(s)};
  return true;
}

void trace_found(tree_node_ptr parent, tree_node_ptr l) {
  if (!tr()) return;
  std::printf("prev_node is : ");
  uc_print_tree(parent);
  std::printf("\n and the ilod node is ");
  tree_nl(l);
}

// Used when the sink is numbered no later than the source. One temporary is enough, since the sink
// reads it before the source refills it. A(i) = A(i-1) + c becomes T1 = A(i-1) in the header, then
// T1 = T1 + c and A(i) = T1 in the body.
void pt_alloc_forward_reg(int32_t edge_index, int32_t s, int32_t dep_index) {
  if (tr()) std::printf("Entered forward allocation reg with %d %d\n", edge_index, s);
  // Sink, level and node are read before true_source_side runs, because splitting the store
  // relinks the edges.
  int32_t sink = edge(edge_index).sink;
  int32_t n = edge(edge_index).level;
  tree_node_ptr l = edge(edge_index).sink_node;
  source_side src;
  if (!true_source_side(edge_index, s, dep_index, true, src)) return;
  int32_t code = 0;
  tree_node_ptr parent =
      sink != s ? find_in_stmt(l, sink, code) : find_ilod_node(l, src.value, code, src.parent);
  if (!parent) dd_error("Could not find the prev_node in the tree.\n");
  trace_found(parent, l);
  // The preload takes a copy of the sink node, since dependence edges still name the original.
  add_preload(sink, n, src.temp, uc_copy(l));
  tree_node_ptr load = gn_symbol_lod_node(src.temp);
  replace_child(parent, code, load, "Unknown kind of a reduction.\n");
  pt_change_true_edge_info(src.stmt, l, load, n);
}

// Used when the source is numbered before the sink: by the time the sink reads, T1 already holds
// this iteration's value, so a second temporary keeps the previous one. A(i) = x; y = A(i-1)
// becomes T2 = A(i-1) in the header, then T1 = x; A(i) = T1; y = T2; T2 = T1.
void pt_alloc_backward_reg(int32_t edge_index, int32_t s, int32_t dep_index) {
  if (tr()) std::printf("Entered backward allocation reg with %d %d\n", edge_index, s);
  int32_t sink = edge(edge_index).sink;
  int32_t n = edge(edge_index).level;
  tree_node_ptr l = edge(edge_index).sink_node;
  source_side src;
  if (!true_source_side(edge_index, s, dep_index, false, src)) return;
  int32_t code = 0;
  tree_node_ptr parent = find_in_stmt(l, sink, code);
  if (!parent) dd_error("Could not find the prev_node in the tree.\n");
  trace_found(parent, l);
  sym_loc t2 = st_temp(uint8_t(l->ucode.Dtype), l->ucode.Length);
  add_preload(sink, n, t2, uc_copy(l));
  tree_node_ptr load = gn_symbol_lod_node(t2);
  replace_child(parent, code, load, "Unknown kind of a reduction.\n");
  // The copy has to follow the sink. Placed before it, T2 would hand over the value of the current
  // iteration instead of the previous one.
  int32_t c = uc_add_stmt(sink, gn_symbol_str_node(t2, gn_symbol_lod_node(src.temp)));
  st(c).gen_kind = 4;
  st(c).reg_added = 1;
  if (tr()) {
    std::printf("stmt after being added : \n");
    tree_nl(tree(c));
  }
  pt_change_true_edge_info(src.stmt, l, load, n);
}

void pt_alloc_true_reg(int32_t edge_index, int32_t s, int32_t dep_index) {
  if (tr()) std::printf("Entered allocate register with edges %d %d\n", edge_index, s);
  int32_t sink = edge(edge_index).sink;
  // Source and sink must be at the same nesting level, otherwise one would run more often than the
  // other and a temporary could not match them one to one.
  if (s == -1 || sink == -1 || st(s).nlevel != st(sink).nlevel) return;
  if (tr()) {
    std::printf("Before register allocation.\n");
    tree_nl(tree(s));
    tree_nl(tree(sink));
  }
  if (pt_check_regs(edge_index)) return;
  // Source and sink in the same statement have equal numbers and go forward: the load on the
  // right-hand side is evaluated before the temporary is assigned.
  if (st(s).stmt_no < st(sink).stmt_no)
    pt_alloc_backward_reg(edge_index, s, dep_index);
  else
    pt_alloc_forward_reg(edge_index, s, dep_index);
  if (tr()) {
    std::printf("After allocating true reg \n");
    tree_nl(tree(sink));
    tree_nl(tree(s));
  }
}

// ---- output dependences ----

// True when every edge still leaving statement s is an output edge from a
// reference to itself: a true edge that no allocation took means the loop
// still reads the element from memory.
bool only_self_output_edges(int32_t s) {
  for (int32_t r = st(s).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_src_edge)
      if (edge(e).kind_of_dep != dd_OUTPUT || edge(e).sink_node != edge(e).source_node) return false;
  }
  // Reached as well when no edges are left, so a statement without dependences passes.
  return true;
}

// A store that writes the same element in each iteration needs to run just once, after the loop,
// because its value stays in a temporary. That is why mark 4 is required: the statement must be
// the memory store split off from its computation. If the carrying loop isn't in the statement's
// list, the last loop of that list is used.
void pt_alloc_output_reg(int32_t edge_index, int32_t s, int32_t) {
  if (tr()) std::printf("Entered pt_alloc_output_reg.\n");
  const auto *last = static_cast<loop_stack_struct *>(st(s).loops.tail);
  if (!last) return;
  int32_t loop = carrying_loop(s, edge(edge_index).level);
  if (loop == -1) loop = last->key;
  if (loop < 0 || st(s).gen_kind != 4 || !only_self_output_edges(s)) return;
  if (tr()) std::printf("Moving statement out of the loop. %d\n", s);
  const dd_loop_struct &l = dd_loop_array[loop];
  if (!l.sym_iter) {
    // With a constant trip count of zero the store must not run at all, so it stays inside the
    // loop. Otherwise it goes behind the loop's end and its nesting level drops to one below the
    // loop's, for example from 2 to 1.
    if (l.iterations > 0) {
      uc_move_stmt(l.loop_end, s);
      st(s).nlevel = int16_t(l.nlevel - 1);
    }
    return;
  }
  // The trip count is known only at run time, so the moved store gets a guard. Behind the loop
  // come a jump taken when "count > 0" is false, the store, and the label. With a count of 0 the
  // jump skips the store and memory stays untouched, as it would have with the store inside the
  // loop.
  int32_t label = uc_get_label();
  tree_node_ptr cond = gn_sub_node(Jdt, uc_copy(l.sym_iter), gn_int_const_node(0));
  // The node is built as a subtraction to get its type and two operands, then turned into the
  // comparison by changing its opcode.
  cond->ucode.Opc = Ugrt;
  tree_node_ptr jump = uc_get_tree_node();
  jump->ucode.Opc = Ufjp;
  jump->ucode.Dtype = Jdt;
  jump->ucode.I1 = label;
  jump->mchild = cond;
  int32_t at = uc_add_stmt(l.loop_end, jump);
  at = uc_add_stmt(at, tree(s));
  st(at).nlevel = int16_t(l.nlevel - 1);
  // The tree now belongs to the new statement, so the old place gets a no-op. pt_regalloc sees
  // this when it looks at the statement again and stops there.
  tree_node_ptr nop = uc_get_tree_node();
  nop->ucode.Opc = Unop;
  st(s).statement = nop;
  tree_node_ptr lab = uc_get_tree_node();
  lab->ucode.Opc = Ulab;
  lab->ucode.I1 = label;
  lab->symbol = kLabelMark;
  uc_add_stmt(at, lab);
}

// ---- input dependences ----

bool is_temp_symbol(sym_loc s) { return s >= kFirstSymbol && s < st_num_symbols() && symtab[s].is_temp; }

// The search order of the input allocator: the node itself, then its left,
// right and middle subtrees; the code is that of the branch the search
// came down by, unless the parent is a store.
tree_node_ptr find_input_node(tree_node_ptr want, tree_node_ptr c, int32_t &code, tree_node_ptr p, int32_t branch) {
  // A depth-first search that finishes the left subtree before it looks right, unlike
  // find_ilod_node, which compares all direct children first. It is run on whole statements, so
  // loads inside a store's address are found too. A match at the root returns a null parent, which
  // callers take as not found.
  if (!c || !want) return nullptr;
  if (uc_identical(c, want)) {
    if (tr()) {
      std::printf("matched : ");
      tree_nl(c);
    }
    code = op(p) == Uistr ? 3 : op(p) == Ustr ? 2 : branch;
    return p;
  }
  if (tree_node_ptr r = find_input_node(want, c->lchild, code, c, 1)) return r;
  if (tree_node_ptr r = find_input_node(want, c->rchild, code, c, 3)) return r;
  if (tree_node_ptr r = find_input_node(want, c->mchild, code, c, 2)) return r;
  code = 0;
  return nullptr;
}

tree_node_ptr *child_slot(tree_node_ptr parent, int32_t code) {
  if (!parent) return nullptr;
  return code == 1 ? &parent->lchild : code == 2 ? &parent->mchild : code == 3 ? &parent->rchild : nullptr;
}

// Makes the input edges on both sides of the statement name the temporary in place of the old
// load. Later candidates rely on this: an edge whose source node has become a scalar load tells
// pt_alloc_input_reg to reuse that temporary rather than create another.
void pt_change_input_edge_info(int32_t stmt, tree_node_ptr old, tree_node_ptr cur, int32_t) {
  if (stmt == -1) return;
  if (tr()) {
    std::printf("Entered pt_change_input_edge_info stmt num %d, %x ", st(stmt).stmt_no, uc_node_number(old));
    tree_nl(old);
  }
  auto change = [&](int32_t e) {
    dd_node_edges_struct &x = edge(e);
    if (x.kind_of_dep != dd_INPUT) return;
    if (tr())
      std::printf("change edge %d for nodes %x and %x\n", e, uc_node_number(x.sink_node), uc_node_number(x.source_node));
    if (x.sink_node == old) x.sink_node = uc_copy(cur);
    if (x.source_node == old) x.source_node = uc_copy(cur);
  };
  for (int32_t r = st(stmt).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_src_edge) change(e);
  }
  for (int32_t r = st(stmt).sink_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_sink_edge) change(e);
  }
}

// Where the copy into the sink's temporary goes: at the end of the body of
// the carrying loop, before the copies that allocation already put there.
int32_t copy_position(int32_t loop) {
  // Stepping back over statements that allocation added puts each new copy ahead of the earlier
  // ones. For A(i), A(i-1), A(i-2) handled in that order, T2 = T1 is placed first and T3 = T2 then
  // goes in front of it. In the opposite order T3 would receive the value just put in T2.
  int32_t i = st(dd_loop_array[loop].loop_trm).prev_stmt;
  while (i != -1 && st(i).reg_added) i = st(i).prev_stmt;
  return i;
}

// Lets a load reuse what another load fetched one iteration earlier. For x = A(i); y = A(i-1) the
// header gets T2 = A(i-1) and the body becomes T = A(i); x = T; y = T2, with T2 = T at its end. If
// the sink is numbered before the source, a single temporary serves both.
void pt_alloc_input_reg(int32_t edge_index, int32_t source_index, int32_t) {
  if (tr()) std::printf("Entered alloc_input_reg with %d %d\n", edge_index, source_index);
  int32_t n = edge(edge_index).level;
  int32_t sink = edge(edge_index).sink;
  if (source_index == -1 || sink == -1 || st(source_index).nlevel != st(sink).nlevel) return;
  if (pt_check_regs(edge_index)) return;
  tree_node_ptr l = edge(edge_index).sink_node;
  tree_node_ptr s = edge(edge_index).source_node;
  // A sink that an earlier allocation made a temporary is left: that
  // temporary is refreshed where its own load stands, so hoisting its
  // assignment into the header, or copying into it at the end of the body,
  // would hand the earlier reference the value of another iteration.
  if (op(l) != Uilod) return;
  if (tr()) {
    std::printf("edge_index is %d , source edge is : ", edge_index);
    tree_nl(s);
  }
  // An edge within one statement keeps the value of the previous iteration
  // apart from the one the load before the statement refreshes.
  bool two_temps = st(source_index).stmt_no <= st(sink).stmt_no;
  sym_loc t;
  tree_node_ptr r;
  tree_node_ptr source_load = nullptr;
  // The source is already a scalar load, left by an earlier allocation. Its temporary is reused
  // without another memory load, and a scalar that isn't a temporary is not touched.
  if (op(s) != Uilod) {
    if (!is_temp_symbol(s->symbol)) return;
    t = s->symbol;
    r = uc_copy(s);
  } else {
    // A reference that an earlier allocation already replaced (the true
    // allocator leaves the input edges of the element it took) is left:
    // giving up the procedure for it would lose every allocation made.
    int32_t code = 0;
    tree_node_ptr parent = find_input_node(s, tree(source_index), code, nullptr, 0);
    if (!parent) {
      if (tr()) {
        std::printf("Could not find node : ");
        tree_nl(s);
      }
      return;
    }
    t = st_temp(uint8_t(s->ucode.Dtype), s->ucode.Length);
    // The load goes directly before the source statement, so the temporary is fresh when that
    // statement reads it.
    int32_t p = uc_add_stmt(st(source_index).prev_stmt, gn_symbol_str_node(t, uc_copy(s)));
    st(p).gen_kind = 5;
    st(p).reg_added = 1;
    pt_add_loop_info(p, source_index);
    source_load = gn_symbol_lod_node(t);
    replace_child(parent, code, source_load, "Unknown kind of a reduction.\n");
    r = uc_copy(source_load);
  }
  if (tr()) {
    std::printf("sink node is ");
    tree_nl(l);
  }
  sym_loc t2;
  tree_node_ptr sink_load = nullptr;
  {
    int32_t code = 0;
    tree_node_ptr parent = find_input_node(l, tree(sink), code, nullptr, 0);
    // The source side alone keeps the program's meaning.
    if (!parent) {
      if (tr()) {
        std::printf("Could not find node : ");
        tree_nl(l);
      }
      return;
    }
    if (tr()) {
      std::printf("prev_node is : ");
      tree_nl(parent);
      std::printf(" and the ilod node is ");
      tree_nl(l);
    }
    t2 = two_temps ? st_temp(uint8_t(r->ucode.Dtype), l->ucode.Length) : t;
    add_preload(sink, n, t2, uc_copy(l), 5);
    sink_load = gn_symbol_lod_node(t2);
    replace_child(parent, code, sink_load, "Unknown kind of a reduction.\n");
  }
  int32_t copy = -1;
  if (two_temps) {
    int32_t loop = carrying_loop(source_index, n);
    if (loop == -1) {
      const auto *last = static_cast<loop_stack_struct *>(st(source_index).loops.tail);
      loop = last ? last->key : -1;
    }
    if (loop == -1) dd_error("Could not find the loop that has this edge. \n");
    int32_t at = copy_position(loop);
    if (at == -1) dd_error("Illegal position to add statement.\n");
    copy = uc_add_stmt(at, gn_symbol_str_node(t2, uc_copy(r)));
    pt_add_loop_info(copy, source_index);
    st(copy).gen_kind = 2;
    st(copy).reg_added = 1;
  }
  st(sink).gen_kind = 2;
  st(source_index).gen_kind = 2;
  if (tr()) {
    if (copy != -1) {
      std::printf("stmt after being added : \n");
      tree_nl(tree(copy));
    }
    std::printf("Original source stmt : ");
    tree_nl(tree(source_index));
  }
  tree_node_ptr m = sink_load;
  pt_change_input_edge_info(source_index, edge(edge_index).source_node, r, edge_index);
  if (m) pt_change_input_edge_info(sink, edge(edge_index).sink_node, m, edge_index);
  if (source_index != sink) {
    pt_change_input_edge_info(sink, edge(edge_index).source_node, r, edge_index);
    if (m) pt_change_input_edge_info(source_index, edge(edge_index).sink_node, m, edge_index);
  }
  if (tr()) {
    std::printf("After allocating input registers \n");
    tree_nl(tree(sink));
    tree_nl(tree(source_index));
  }
}

// ---- loop-independent dependences ----

void pt_change_output_edge_info(int32_t stmt, tree_node_ptr old, tree_node_ptr cur, int32_t cur_edge) {
  // Updates edges at the current edge's level alone: true edges leaving the statement and input
  // edges entering it. Each gets its own copy of cur, so the caller may release the load it
  // passed.
  if (stmt == -1) return;
  if (tr()) {
    std::printf("Entered pt_change_output_edge_info %x ", uc_node_number(old));
    tree_nl(old);
  }
  int32_t level = edge(cur_edge).level;
  auto change = [&](int32_t e, DEP_KIND kind) {
    dd_node_edges_struct &x = edge(e);
    if (x.kind_of_dep != kind || x.level != level) return;
    if (x.sink_node == old) x.sink_node = uc_copy(cur);
    if (x.source_node == old) x.source_node = uc_copy(cur);
  };
  for (int32_t r = st(stmt).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_src_edge) change(e, dd_TRUE);
  }
  for (int32_t r = st(stmt).sink_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_sink_edge) change(e, dd_INPUT);
  }
}

// Collects the scalars a reference reads, with duplicates, for same_element_between. For A(i+k)
// these include i and k.
void read_symbols(tree_node_ptr n, std::vector<sym_loc> &out) {
  if (!n) return;
  if (op(n) == Ulod) out.push_back(n->symbol);
  read_symbols(n->lchild, out);
  read_symbols(n->mchild, out);
  read_symbols(n->rchild, out);
}

// True when no statement between the two (both excluded) stores a scalar
// that the reference's subscripts read, or calls: the same subscript tree
// then names the same element in both statements.
bool same_element_between(int32_t from, int32_t to, tree_node_ptr ref) {
  // Walks forward along the statement list, so the caller must already know that from is not after
  // to; otherwise the walk would miss to. For a reference A(i+k), a statement k = k + 1 in between
  // gives false.
  if (from == to) return true;
  std::vector<sym_loc> reads;
  read_symbols(ref, reads);
  for (int32_t i = st(from).next_stmt; i != -1 && i != to; i = st(i).next_stmt) {
    tree_node_ptr t = tree(i);
    // A statement may have no tree, for example after pt_find_and_move_stmt took it away.
    if (!t) continue;
    // A call could change one of the scalars out of sight, so it ends the search at once.
    if (op(t) == Ucup || op(t) == Uicuf) return false;
    if (op(t) == Ustr)
      for (sym_loc r : reads)
        if (r == t->symbol) return false;
    if (i == dd_last_stmt) break;
  }
  return true;
}

// True when a loop-independent true edge leaves statement s: a load in the
// same iteration still reads what it stores.
bool indep_true_edge_leaves(int32_t s) {
  for (int32_t r = st(s).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_src_edge)
      if (edge(e).kind_of_dep == dd_TRUE && edge(e).level == 10) return true;
  }
  return false;
}

// Handles two stores to the same element in one iteration. The first is overwritten before it is
// needed, so A(i) = v becomes T = v and its memory store disappears. Returns the sink statement,
// whose own loop-independent true edges the caller tries next, or -1 when nothing was changed.
int32_t pt_alloc_indep_output_reg(int32_t edge_index, int32_t source_index, int32_t) {
  if (tr()) std::printf("Entered alloc_indep_output_reg with %d and %d\n", edge_index, source_index);
  int32_t sink = edge(edge_index).sink;
  if (source_index == -1 || sink == -1 || st(sink).stmt_no < st(source_index).stmt_no ||
      st(sink).nlevel != st(source_index).nlevel)
    return -1;
  if (!uc_contains_same_subscripts(edge(edge_index).sink_node, edge(edge_index).source_node)) return -1;
  if (!same_element_between(source_index, sink, edge(edge_index).source_node)) return -1;
  tree_node_ptr root = tree(source_index);
  // A load in the same iteration that still reads the stored element needs the memory store, so
  // the statement is left alone.
  if (op(root) != Uistr || indep_true_edge_leaves(source_index)) return -1;
  sym_loc t = st_temp(uint8_t(root->ucode.Dtype), root->ucode.Length);
  tree_node_ptr value = root->rchild;
  // The value lives on in the new scalar store, so it is detached before the old root is released
  // further down.
  root->rchild = nullptr;
  st(source_index).statement = gn_symbol_str_node(t, value);
  if (tr()) {
    std::printf("New output statement added : ");
    tree_nl(tree(source_index));
  }
  tree_node_ptr load = gn_symbol_lod_node(t);
  pt_change_output_edge_info(source_index, edge(edge_index).source_node, load, edge_index);
  // The load served as a pattern for the edges, which hold copies of it, and it was not put into a
  // statement.
  uc_release(load);
  uc_release(root);
  return sink;
}

// True when the sink reference of the edge receives a loop-independent
// true edge from a statement other than the edge's source: a store between
// the two may have written the element.
bool other_indep_store_reaches(int32_t edge_index) {
  const dd_node_edges_struct &c = edge(edge_index);
  int32_t r = sink_record(c.sink, c.sink_node);
  if (r == -1) return false;
  int32_t e = rec(r).first_edge;
  for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_sink_edge)
    if (edge(e).kind_of_dep == dd_TRUE && edge(e).level == 10 && edge(e).src != c.src) return true;
  return false;
}

// Passes a stored value straight to a later load of the same iteration: A(i) = v; x = A(i) becomes
// T = v; A(i) = T; x = T. A source that is already a scalar store into a temporary needs no split,
// and its temporary is used directly.
void pt_alloc_indep_true_reg(int32_t edge_index, int32_t source_index, int32_t dep_index) {
  if (tr()) std::printf("Entered pt_alloc_indep_true_reg with %d %d\n", edge_index, source_index);
  int32_t sink = edge(edge_index).sink;
  if (source_index == -1 || sink == -1 || st(source_index).nlevel != st(sink).nlevel) return;
  if (pt_check_regs(edge_index)) return;
  if (tr()) {
    std::printf("statements are %d %d and is : \n", st(source_index).stmt_no, st(sink).stmt_no);
    tree_nl(tree(source_index));
    tree_nl(tree(sink));
  }
  tree_node_ptr l = edge(edge_index).sink_node;
  // The store has to come strictly before the load. In a single statement the load is evaluated
  // first, so it can't see the stored value.
  if (st(source_index).stmt_no >= st(sink).stmt_no) return;
  if (!uc_contains_same_subscripts(l, edge(edge_index).source_node) || op(l) != Uilod) return;
  if (other_indep_store_reaches(edge_index) || !same_element_between(source_index, sink, l)) return;
  int32_t code = 0;
  // The sink is located before the source is split, so a load that is already gone leaves both
  // statements unchanged.
  tree_node_ptr parent = find_in_stmt(l, sink, code);
  if (!parent) {
    if (tr()) std::printf("Seems like someother phase has already allocated a reg.\n");
    return;
  }
  tree_node_ptr root = tree(source_index);
  sym_loc t;
  if (op(root) == Ustr) {
    if (!is_temp_symbol(root->symbol)) return;
    t = root->symbol;
  } else if (op(root) == Uistr) {
    t = st_temp(uint8_t(root->ucode.Dtype), root->ucode.Length);
    tree_node_ptr value = root->rchild;
    st(source_index).statement = gn_symbol_str_node(t, value);
    root->rchild = gn_symbol_lod_node(t);
    int32_t k = uc_add_stmt(source_index, root);
    // The added store takes the number of its source, so comparisons by stmt_no place both at the
    // same point of the program.
    st(k).stmt_no = st(source_index).stmt_no;
    st(k).gen_kind = 4;
    st(k).reg_added = 1;
    pt_move_edges(k, edge_index, dep_index);
    pt_add_loop_info(k, source_index);
    st(k).nlevel = st(source_index).nlevel;
    pt_add_to_piblock(k);
    if (tr()) {
      std::printf("Added def statement : ");
      tree_nl(tree(k));
    }
  } else {
    return;
  }
  trace_found(parent, l);
  replace_child(parent, code, gn_symbol_lod_node(t), "Unknown kind of a reduction.\n");
  if (tr()) {
    std::printf("After allocating indep true registers \n");
    tree_nl(tree(source_index));
    tree_nl(tree(sink));
  }
}

// Shares one load between two reads of the same element in one iteration: x = A(i) + 1; y = A(i) *
// 2 becomes T = A(i); x = T + 1; y = T * 2. Both places are located before either is rewritten, so
// a failed search leaves the trees as they were.
void pt_alloc_indep_input_reg(int32_t edge_index, int32_t source_index, int32_t) {
  if (tr()) std::printf("Entered alloc_indep_input_reg with %d and %d\n", edge_index, source_index);
  int32_t sink = edge(edge_index).sink;
  if (source_index == -1 || sink == -1 || st(source_index).nlevel != st(sink).nlevel) return;
  if (pt_check_regs(edge_index)) return;
  if (tr()) {
    std::printf("source stmt is %d : ", st(source_index).stmt_no);
    tree_nl(tree(source_index));
    std::printf("sink stmt is %d : ", st(sink).stmt_no);
    tree_nl(tree(sink));
  }
  tree_node_ptr l = edge(edge_index).sink_node;
  tree_node_ptr s = edge(edge_index).source_node;
  if (st(sink).stmt_no < st(source_index).stmt_no) return;
  if (!uc_contains_same_subscripts(l, s) || op(l) != Uilod || !same_element_between(source_index, sink, l)) return;
  int32_t lcode = 0;
  tree_node_ptr lparent = find_in_stmt(l, sink, lcode);
  if (!lparent) {
    if (tr()) std::printf("Seems like someother phase has already allocated a reg.\n");
    return;
  }
  tree_node_ptr *lslot = child_slot(lparent, lcode);
  if (!lslot) dd_error("Unknown kind of a node.\n");
  // With both references in one statement the sink's place must not be
  // found again as the source.
  tree_node_ptr held = nullptr;
  if (sink == source_index) {
    held = *lslot;
    *lslot = nullptr;
  }
  int32_t scode = 0;
  tree_node_ptr sparent = find_in_stmt(s, source_index, scode);
  // The slot is restored before the result is tested, so the early return below doesn't leave a
  // hole in the statement.
  if (held) *lslot = held;
  if (!sparent) {
    if (tr()) {
      std::printf("Could not find the prev_node for source : \n");
      tree_nl(s);
    }
    return;
  }
  sym_loc t;
  tree_node_ptr r;
  // The source was made a temporary earlier, so the sink just reads that temporary and no load is
  // added.
  if (op(s) == Ulod) {
    if (!is_temp_symbol(s->symbol)) return;
    t = s->symbol;
    r = s;
  } else {
    t = st_temp(uint8_t(s->ucode.Dtype), s->ucode.Length);
    int32_t p = uc_add_stmt(st(source_index).prev_stmt, gn_symbol_str_node(t, uc_copy(s)));
    st(p).stmt_no = st(source_index).stmt_no;
    st(p).gen_kind = 2;
    st(p).reg_added = 1;
    pt_add_loop_info(p, source_index);
    st(p).nlevel = st(source_index).nlevel;
    pt_add_to_piblock(p);
    if (tr()) {
      std::printf("Added def statement : ");
      tree_nl(tree(p));
    }
    r = gn_symbol_lod_node(t);
    replace_child(sparent, scode, r, "Unknown kind of node.\n");
  }
  trace_found(lparent, l);
  tree_node_ptr m = gn_symbol_lod_node(t);
  replace_child(lparent, lcode, m, "Unknown kind of a node.\n");
  st(sink).gen_kind = 2;
  st(source_index).gen_kind = 2;
  pt_change_input_edge_info(source_index, edge(edge_index).source_node, r, edge_index);
  pt_change_input_edge_info(sink, edge(edge_index).sink_node, m, edge_index);
  if (source_index != sink) {
    pt_change_input_edge_info(sink, edge(edge_index).source_node, r, edge_index);
    pt_change_input_edge_info(source_index, edge(edge_index).sink_node, m, edge_index);
  }
  if (tr()) {
    std::printf("After allocating indep input registers \n");
    tree_nl(tree(source_index));
    tree_nl(tree(sink));
  }
}

// ---- candidate ordering ----

void print_source(const reg_list_type &l, bool with_edge) {
  std::printf("list is \n");
  for (reg_list_struct *e = l.head; e; e = e->next) {
    if (with_edge) std::printf("edge is %d ", e->key);
    tree_nl(edge(e->key).source_node);
  }
}

// 2: c follows an element t (t is set); 1: c precedes t (t set, or null
// for an empty chain); 0: no element fits.
int32_t check_list_item(reg_list_type &temp_list, reg_list_struct *c, reg_list_struct *&t) {
  // Two edges link up when the sink node of one is, by pointer, the source node of the other. An
  // empty chain accepts any candidate, which is what lets sort_input_list start a new chain.
  const dd_node_edges_struct &ce = edge(c->key);
  if (tr()) {
    std::printf("Entered check_list_item with : ");
    uc_print_tree(ce.source_node);
    std::printf(" and ");
    uc_print_tree(ce.sink_node);
    std::printf("\n");
  }
  t = nullptr;
  if (!temp_list.head) return 1;
  for (reg_list_struct *x = temp_list.head; x; x = x->next) {
    if (ce.source_node == edge(x->key).sink_node) {
      t = x;
      return 2;
    }
    if (edge(x->key).source_node == ce.sink_node) {
      t = x;
      return 1;
    }
  }
  if (tr()) std::printf("return with FALSE\n");
  return 0;
}

// Works from source to sink, so by the time an edge is handled its source may already have become
// the temporary of the edge before it. copy_position relies on the same order. Conflicts are
// tested here and not while collecting, because each allocation changes the edges. The chain is
// empty on return.
void process_chain(reg_list_type &chain, int32_t dep_index) {
  for (reg_list_struct *x = chain.head; x; x = x->next) {
    if (tr()) {
      std::printf("list is \n");
      tree_nl(edge(x->key).source_node);
    }
    if (edge(x->key).level != 10 && pt_no_conflicting_edges(x->key, x->val, dd_INPUT)) {
      pt_alloc_input_reg(x->key, x->val, dep_index);
      nothing_done |= 0x02;
    }
  }
  empty(chain);
}

// Links candidates into source-to-sink chains. Given b->c and then a->b, the first starts the
// chain and the second is put in front of it. When no remaining candidate fits, the chain is
// processed and emptied; the next candidate then fits the empty chain, so the outer loop ends.
// Loop-independent edges are set aside and freed, as pt_regalloc collects them again later.
void sort_input_list(reg_list_type &cands, int32_t dep_index) {
  if (tr()) print_source(cands, false);
  reg_list_type chain, set_aside;
  while (cands.head) {
    bool linked = false;
    reg_list_struct *prev = nullptr;
    for (reg_list_struct *c = cands.head; c;) {
      reg_list_struct *next = c->next;
      if (edge(c->key).level == 10) {
        unlink(cands, prev, c);
        push_back(set_aside, c);
        c = next;
        continue;
      }
      reg_list_struct *t = nullptr;
      int32_t code = check_list_item(chain, c, t);
      if (code == 0) {
        prev = c;
        c = next;
        continue;
      }
      // The scan restarts after each insertion, since a candidate passed over earlier may link to
      // the entry just added.
      unlink(cands, prev, c);
      if (code == 2) {
        c->next = t->next;
        t->next = c;
        if (chain.tail == t) chain.tail = c;
      } else if (!t || t == chain.head) {
        c->next = chain.head;
        chain.head = c;
        if (!chain.tail) chain.tail = c;
      } else {
        // The list has no back links, so the entry before t is found by walking from the head.
        reg_list_struct *b = chain.head;
        while (b->next != t) b = b->next;
        c->next = t;
        b->next = c;
      }
      linked = true;
      break;  // rescan from the head
    }
    if (!linked && chain.head) process_chain(chain, dep_index);
  }
  if (chain.head) process_chain(chain, dep_index);
  empty(set_aside);
}

// Inserts e into the ordered list: before the first entry whose source
// statement has a smaller (direction 1) or larger (direction 0) stmt_no
// than e's; at the end when there is none.
void sort_and_insert_list(reg_list_type &ordered, reg_list_struct *e, int32_t direction) {
  // Entries with equal numbers keep the order in which they were inserted. In direction 1, an
  // entry numbered 20 goes between 30 and 10.
  int32_t mine = st(edge(e->key).src).stmt_no;
  reg_list_struct *prev = nullptr;
  for (reg_list_struct *x = ordered.head; x; prev = x, x = x->next) {
    int32_t theirs = st(edge(x->key).src).stmt_no;
    if (direction ? theirs < mine : theirs > mine) {
      e->next = x;
      if (prev)
        prev->next = e;
      else
        ordered.head = e;
      return;
    }
  }
  push_back(ordered, e);
}

void check_for_indep_true_edges(int32_t s) {
  for (int32_t r = st(s).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++) {
      // The successor is read first, because the allocation may split the store and move this edge
      // to another statement's record.
      int32_t succ = edge(e).next_src_edge;
      if (edge(e).level == 10 && edge(e).kind_of_dep == dd_TRUE) {
        pt_alloc_indep_true_reg(e, s, r);
        nothing_done |= 0x04;
      }
      e = succ;
    }
  }
}

// Takes every candidate of kind out of l, in list order.
reg_list_type take_kind(reg_list_type &l, DEP_KIND kind) {
  reg_list_type out;
  reg_list_struct *prev = nullptr;
  // The predecessor advances past kept entries only; after an unlink it still stands before the
  // next one.
  for (reg_list_struct *e = l.head; e;) {
    reg_list_struct *next = e->next;
    if (edge(e->key).kind_of_dep == kind) {
      unlink(l, prev, e);
      push_back(out, e);
    } else {
      prev = e;
    }
    e = next;
  }
  return out;
}

// The order of the kinds matters. Output edges go first, as they can turn a memory store into a
// scalar store whose temporary the later steps reuse. True edges follow, and input edges come
// last, back in the order of the record because they are reversed a second time. Each kind is
// taken out of cands and freed here.
void sort_indep_list(reg_list_type &cands, int32_t dep_index) {
  if (tr()) print_source(cands, true);
  reg_list_type outputs = take_kind(cands, dd_OUTPUT);
  reg_list_type ordered;
  while (reg_list_struct *e = outputs.head) {
    unlink(outputs, nullptr, e);
    sort_and_insert_list(ordered, e, 1);
  }
  for (reg_list_struct *e = ordered.head; e; e = e->next) {
    if (!pt_no_true_edges(e->key, e->val)) continue;
    int32_t r = pt_alloc_indep_output_reg(e->key, e->val, dep_index);
    nothing_done |= 0x10;
    // The sink's store is the one that remains, so loads fed by it are tried right away.
    if (r != -1) check_for_indep_true_edges(r);
  }
  empty(ordered);
  reg_list_type trues = take_kind(cands, dd_TRUE);
  for (reg_list_struct *e = trues.head; e; e = e->next) {
    pt_alloc_indep_true_reg(e->key, e->val, dep_index);
    nothing_done |= 0x04;
  }
  empty(trues);
  reg_list_type inputs = take_kind(cands, dd_INPUT);
  reg_list_type front;
  while (reg_list_struct *e = inputs.head) {
    unlink(inputs, nullptr, e);
    if (tr()) std::printf("edge in cand list is %d\n", e->key);
    e->next = front.head;
    front.head = e;
    if (!front.tail) front.tail = e;
  }
  if (tr())
    for (reg_list_struct *e = front.head; e; e = e->next) std::printf("edge_index is %d\n", e->key);
  for (reg_list_struct *e = front.head; e; e = e->next) {
    if (!pt_no_true_edges(e->key, e->val)) continue;
    pt_alloc_indep_input_reg(e->key, e->val, dep_index);
    nothing_done |= 0x01;
  }
  empty(front);
}

// One temporary holds the value of one iteration, so only distance 1 qualifies, and the carrying
// loop must be the one at the statement's own nesting level. Longer distances fail here;
// pt_loop_unroll looks for true dependences of distance 2 or more in innermost loops.
bool carried(const dd_node_edges_struct &e, int32_t j) {
  return e.level == st(j).nlevel && e.threshold == 1;
}

bool store_root(int32_t j) { return op(tree(j)) == Uistr || op(tree(j)) == Ustr; }

void working_on(int32_t j) {
  if (!tr()) return;
  std::printf("Working on statement %d\n", j);
  tree_nl(tree(j));
}

// ---- shuffle removal ----

int32_t *symbol_assign = nullptr;
// The statement index of the copy last recorded for X.
int32_t *symbol_stmt = nullptr;
// For a source Y, the first temporary that received it; other temporaries holding Y are replaced
// by this one.
int32_t *symbol_shuffle = nullptr;

bool valid_symbol(sym_loc s) { return s >= 0 && s < st_num_symbols(); }

// X of a copy statement X = Y, or -1.
bool copy_statement(int32_t i, sym_loc &x, sym_loc &y) {
  // Returns true, with x and y set, just for copies that allocation itself added: mark 2, 3 or 4,
  // reg_added, and a plain scalar load as the value.
  uint8_t g = st(i).gen_kind;
  tree_node_ptr t = tree(i);
  if ((g != 2 && g != 3 && g != 4) || !st(i).reg_added || op(t) != Ustr || op(t->mchild) != Ulod) return false;
  x = t->symbol;
  y = t->mchild->symbol;
  return valid_symbol(x) && valid_symbol(y);
}

// Replaces loads of a duplicate copy. With T2 = T1 in statement 40 and T3 = T1 in statement 45, a
// load of T3 in statement 50 becomes a load of T2, while one in statement 42 stays, because the
// copy isn't before it. Children are rewritten first, and the returned node has to be stored in
// place of the argument, which may have been released.
tree_node_ptr exchange_vars(tree_node_ptr node, int32_t cur) {
  if (!node) return nullptr;
  node->lchild = exchange_vars(node->lchild, cur);
  node->mchild = exchange_vars(node->mchild, cur);
  node->rchild = exchange_vars(node->rchild, cur);
  if (op(node) != Ulod || !valid_symbol(node->symbol)) return node;
  sym_loc x = node->symbol;
  sym_loc y = symbol_assign[x];
  if (y == -1 || symbol_shuffle[y] == -1 || !(symbol_stmt[x] < cur)) return node;
  if (debug(dbg_regshuf))
    std::printf("Removing duplicate shuffle with %s and %s\n", symtab[x].var_name ? symtab[x].var_name : "",
                symtab[y].var_name ? symtab[y].var_name : "");
  uc_release(node);
  return gn_symbol_lod_node(symbol_shuffle[y]);
}

}  // namespace

// Hoists the assignment of a temporary out of the loop body into the header. It searches backwards
// from cur_stmt to the nearest body marker and changes nothing unless it finds both the marker and
// an assignment. Two assignments are an error, since moving one of them would change which value
// reaches the uses.
void pt_find_and_move_stmt(sym_loc temp_symbol, int32_t cur_stmt) {
  int32_t assignment = -1;
  int32_t body = -1;
  for (int32_t i = cur_stmt; i != -1; i = st(i).prev_stmt) {
    tree_node_ptr t = tree(i);
    if (!t) continue;
    if (op(t) == Ulbdy) {
      body = i;
      break;
    }
    if (op(t) == Ustr && t->symbol == temp_symbol) {
      if (assignment != -1) dd_error("ERROR : Too many assignments for symbol.");
      assignment = i;
    }
  }
  if (body == -1 || assignment == -1) return;
  // The end of the loop's header: the statement before its body marker.
  uc_add_stmt(st(body).prev_stmt, tree(assignment));
  // The tree now belongs to the header statement. The old statement stays linked in the list
  // without a tree, so code walking the list has to expect null.
  st(assignment).statement = nullptr;
}

// Returns 1 to refuse and 0 to grant, and granting also charges the budget. It should therefore be
// asked once per allocation; the charge stays even if the allocator gives up afterwards.
int32_t pt_check_regs(int32_t edge_index) {
  tree_node_ptr n = edge(edge_index).source_node;
  Uopcode o = op(n);
  if (o != Uilod && o != Uistr && o != Ulod && o != Ustr) return 0;
  unsigned dt = n->ucode.Dtype;
  if (dt == Jdt) {
    // With the count at 32 the request is granted and leaves 33; the next one is refused.
    // Floating-point requests of both types share one counter, which stops at 17 in the same way.
    // Other types are granted without being counted.
    if (pt_num_ints >= 33) return 1;
    pt_num_ints++;
    return 0;
  }
  if (dt == Qdt || dt == Rdt) {
    if (pt_num_floats >= 17) return 1;
    pt_num_floats++;
    return 0;
  }
  return 0;
}

// Allocates for the edges leaving one store statement. For each record it tries carried true
// edges, then carried input edges, then carried output edges, and after all records the
// loop-independent ones. A statement that has no tree or is not a store is left alone. Returns the
// mask of what was tried.
int32_t pt_regalloc(int32_t j) {
  if (tr()) std::printf("Entered register allocation with stmt %d\n", st(j).stmt_no);
  empty(cand_list);
  empty(indep_list);
  nothing_done = 0;
  if (!tree(j)) return nothing_done;
  working_on(j);
  if (!store_root(j)) return nothing_done;
  // Remembered before anything is rewritten, because splitting the store can turn the statement's
  // root from an indirect store into a scalar one.
  bool was_istr = op(tree(j)) == Uistr;
  for (int32_t r = st(j).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    if (tr()) std::printf("Finding all Loop Carried True dep for reg alloc\n");
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++) {
      if (tr()) std::printf("Looking at edge %d\n", e);
      if (edge(e).kind_of_dep == dd_TRUE && carried(edge(e), j)) {
        if (tr()) std::printf("Found an loop carried true dep.\n");
        if (pt_no_conflicting_edges(e, j, dd_TRUE)) {
          pt_alloc_true_reg(e, j, r);
          nothing_done |= 0x08;
        }
      }
      e = edge(e).next_src_edge;
    }
    if (tr()) std::printf("Now doing for all input register cases.\n");
    e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++) {
      if (tr()) std::printf("Looking at edge %d\n", e);
      if (edge(e).kind_of_dep == dd_INPUT && carried(edge(e), j)) push_front(cand_list, e, j);
      e = edge(e).next_src_edge;
    }
    sort_input_list(cand_list, r);
    empty(cand_list);
    if (was_istr) {
      if (tr()) std::printf("Finding all Output dep for removals.\n");
      e = rec(r).first_edge;
      for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++) {
        const dd_node_edges_struct &x = edge(e);
        // A store qualifies when its reference depends on itself, that is, when it hits the same
        // element in successive iterations. An edge of another sort must at least be free of
        // conflicts; otherwise the candidates are discarded and the store stays in the loop.
        if (x.kind_of_dep == dd_OUTPUT && carried(x, j) && x.sink_node == x.source_node) {
          push_front(cand_list, e, j);
        } else if (!pt_no_conflicting_edges(e, j, dd_OUTPUT)) {
          empty(cand_list);
          break;
        }
        e = x.next_src_edge;
      }
      // One candidate is enough, as the allocator moves the whole statement and not a single edge.
      if (cand_list.head) {
        pt_alloc_output_reg(cand_list.head->key, j, r);
        nothing_done |= 0x11;
      }
      empty(cand_list);
    }
  }
  if (tr()) std::printf("Doing register allocation for all loop_independent stuff\n");
  // Looked at afresh, since the carried passes may have replaced the tree; a store moved behind a
  // guarded loop leaves a no-op here, which is not a store root.
  if (!tree(j)) return nothing_done;
  working_on(j);
  if (!store_root(j)) return nothing_done;
  for (int32_t r = st(j).def_edges; r != -1; r = rec(r).next_stmt_edge) {
    int32_t e = rec(r).first_edge;
    for (int32_t k = 0; e != -1 && k < rec(r).no_of_edges; k++, e = edge(e).next_src_edge)
      if (edge(e).level == 10) push_front(indep_list, e, j);
    sort_indep_list(indep_list, r);
  }
  // sort_indep_list takes out output, true and input candidates. Entries of other kinds, such as
  // anti edges, remain in the list and are freed here.
  empty(indep_list);
  return nothing_done;
}

// Runs after allocation and removes duplicate temporaries in two passes over the loop. The first
// records the copies, the second rewrites the loads. Splitting the passes lets exchange_vars
// compare a load's statement with the recorded place of its copy.
void pt_remove_reg_shuffle(int32_t curr_do) {
  const dd_loop_struct &l = dd_loop_array[curr_do];
  if (l.ignore_loop) return;
  st_attrib(&symbol_assign, 4);
  st_attrib(&symbol_stmt, 4);
  st_attrib(&symbol_shuffle, 4);
  // Minus one marks an empty entry, because 0 is a valid symbol index.
  for (sym_loc s = 0; s < st_num_symbols(); s++) symbol_assign[s] = symbol_stmt[s] = symbol_shuffle[s] = -1;
  auto next = [](int32_t i) { return i == dd_last_stmt ? -1 : st(i).next_stmt; };
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = next(i)) {
    uint8_t g = st(i).gen_kind;
    if ((g != 2 && g != 3 && g != 4) || !st(i).reg_added) continue;
    if (debug(dbg_regshuf)) {
      std::printf("Looking at stmt : ");
      tree_nl(tree(i));
    }
    sym_loc x, y;
    if (!copy_statement(i, x, y)) continue;
    // A later copy into the same X replaces the earlier record, whereas the first receiver of Y is
    // kept.
    symbol_assign[x] = y;
    symbol_stmt[x] = i;
    if (symbol_shuffle[y] == -1) symbol_shuffle[y] = x;
  }
  // Covers the statements from do_index up to, but not including, br_index. Ones whose tree was
  // moved away are skipped.
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = next(i))
    if (tree(i)) st(i).statement = exchange_vars(tree(i), i);
  st_killattrib(&symbol_assign);
  st_killattrib(&symbol_stmt);
  st_killattrib(&symbol_shuffle);
}
