// Copy and induction-variable propagation inside loop bodies: a use of a
// scalar becomes the expression last stored into it in the body, and a use
// of a variable stepped by a constant becomes a closed form in the loop's
// index, so that the dependence tests see subscripts in loop indices.
// Nothing is propagated unless the stored value is certain to reach the use.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "bbdefs.h"
#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "ucutil.h"

namespace {

struct symasgn_struct {
  int32_t which_stmt;   // -1 none, -2 ranges, -3 excluded, else the one statement
  int32_t range_index;  // first range, -1 for none
};
struct biv_struct {
  sym_loc symbol;  // entry-value temporary, -1 for none
  int32_t increment;
  int32_t curr_do;
};
struct rng_struct {
  int32_t start_stmt;
  int32_t end_stmt;
  int32_t this_increment;
  int32_t next;
};

// Per-symbol state, grown on demand: temporaries made during the walk get
// the "nothing known" state, never a zero-filled one that would name
// statement 0.
std::vector<symasgn_struct> symbol_assigned;
std::vector<biv_struct> symbol_biv;
std::vector<sym_loc> symbol_next;
sym_loc start_symbol = -1;

rng_struct *symbol_range = nullptr;
int32_t range_count = 0;
int32_t range_capacity = 0;

// Per loop: the symbols that the loop changes in any way (a store of any
// type anywhere in its range, an indirect store, an address passed to a
// call, a global under a call or indirect write), with the list to clear.
std::vector<uint8_t> stored_any;
std::vector<sym_loc> stored_list;
// Per loop: labels of the walked body that may let control reach a point
// without passing the statements before it (stmt_no, and the nested loop
// whose back edge is its only entry, else -1).
struct body_label {
  int32_t stmt_no;
  int32_t nested_loop;
};
std::vector<body_label> body_labels;
// Per loop: the walked body's jumps (stmt_no, stmt_no of their target).
std::vector<std::pair<int32_t, int32_t>> body_jumps;

// Per procedure: for each label statement, the lowest and highest stmt_no
// of the jumps that name it.
std::unordered_map<int32_t, std::pair<int32_t, int32_t>> label_sources;

void grow_symbols() {
  size_t n = size_t(st_num_symbols());
  if (symbol_assigned.size() >= n) return;
  symbol_assigned.resize(n, symasgn_struct{-1, -1});
  symbol_biv.resize(n, biv_struct{-1, 0, -1});
  symbol_next.resize(n, -1);
  stored_any.resize(n, 0);
}

bool valid_symbol(sym_loc x) { return x >= kFirstSymbol && x < st_num_symbols(); }

int32_t stmt_no(int32_t i) { return dd_stmt_array[i].stmt_no; }

int32_t new_range_index(int32_t start, int32_t end, int32_t next) {
  if (range_count >= range_capacity) {
    int32_t cap = range_capacity ? int32_t(int64_t(range_capacity) * 3 / 2) : 80;
    void *p = symbol_range;
    uc_recalloc(size_t(range_capacity) * sizeof(rng_struct), size_t(cap) * sizeof(rng_struct), &p);
    if (!p) dd_error("ERROR : Compiler is out of memory.");
    symbol_range = static_cast<rng_struct *>(p);
    range_capacity = cap;
  }
  rng_struct &r = symbol_range[range_count];
  r.start_stmt = start;
  r.end_stmt = end;
  r.this_increment = 0;
  r.next = next;
  return range_count++;
}

// Walks the body of loop d (do_index up to br_index), passing over the
// headers and trailers of nested loops, and calls f(stmt) for the rest.
template <class F>
void walk_body(int32_t d, F f) {
  const dd_loop_struct &l = dd_loop_array[d];
  int32_t depth_skip = 0;  // inside a nested header or trailer
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t) {
      Uopcode opc = t->ucode.Opc;
      if (opc == Ulbgn || opc == Ultrm) {
        depth_skip++;
      } else if (opc == Ulbdy || opc == Ulend) {
        if (depth_skip > 0) depth_skip--;
      } else if (depth_skip == 0) {
        f(i);
      }
    }
    if (i == dd_last_stmt) break;
  }
}

bool is_biv(tree_node_ptr t, sym_loc x) {
  if (!t) return false;
  if (t->ucode.Opc == Ulod) return t->symbol == x;
  return is_biv(t->lchild, x) || is_biv(t->mchild, x) || is_biv(t->rchild, x);
}

bool is_jump(Uopcode opc) { return opc == Ufjp || opc == Utjp || opc == Uujp || opc == Uxjp; }

void note_label_sources() {
  label_sources.clear();
  auto note = [](int32_t target, int32_t from) {
    auto [it, fresh] = label_sources.try_emplace(target, from, from);
    if (!fresh) {
      it->second.first = std::min(it->second.first, from);
      it->second.second = std::max(it->second.second, from);
    }
  };
  for (int32_t i = 0; i != -1; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t && (is_jump(t->ucode.Opc) || t->ucode.Opc == Uldef) && t->symbol >= 0 && t->symbol < dd_next_stmt)
      note(t->symbol, stmt_no(i));
    if (i == dd_last_stmt) break;
  }
}

// Which changes of loop d the definitions of set_assignments do not see,
// and the labels and jumps of its body.
void scan_loop(int32_t d) {
  for (sym_loc x : stored_list) stored_any[size_t(x)] = 0;
  stored_list.clear();
  body_labels.clear();
  body_jumps.clear();
  grow_symbols();
  // Bit 1: changed in the loop; bit 2: changed other than by a store the
  // body walk records.
  auto mark = [](sym_loc x, bool other) {
    if (!valid_symbol(x)) return;
    if (!stored_any[size_t(x)]) stored_list.push_back(x);
    stored_any[size_t(x)] |= uint8_t(other ? 3 : 1);
  };
  bool globals_change = false;
  const dd_loop_struct &l = dd_loop_array[d];
  int32_t hidden = 0;  // inside a nested header or trailer
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t) {
      switch (t->ucode.Opc) {
        case Ulbgn: case Ultrm:
          hidden++;
          break;
        case Ulbdy: case Ulend:
          if (hidden > 0) hidden--;
          break;
        case Ustr:
          // A store the body walk does not see changes its variable behind
          // the recorded assignments.
          mark(t->symbol, hidden > 0 || (t->ucode.Dtype != Jdt && t->ucode.Dtype != Adt));
          break;
        case Uistr:
          mark(t->symbol, true);
          globals_change = true;
          break;
        case Upar:
        case Urpar:
          if (t->mchild && t->mchild->ucode.Opc == Ulda) mark(t->mchild->symbol, true);
          break;
        case Ucup: case Uicuf: case Uisst: case Uistv: case Umov: case Umovv: case Upmov: case Umpmv:
        case Ustsp: case Urstr:
          globals_change = true;
          break;
        default:
          break;
      }
    }
    if (i == dd_last_stmt) break;
  }
  if (globals_change)
    for (sym_loc x = kFirstSymbol; x < st_num_symbols(); x++)
      if (symtab[x].Mtype == Smt) mark(x, true);
  // Labels and jumps of the walked body.  The body's own first statement
  // is reached only from the top and the back edge; a nested loop's first
  // body label whose every jump lies inside that loop is its back edge.
  std::unordered_map<int32_t, int32_t> nested_heads;
  for (int32_t k = 0; k < dd_next_do; k++)
    if (k != d && dd_loop_array[k].do_index >= 0) nested_heads.emplace(dd_loop_array[k].do_index, k);
  walk_body(d, [&](int32_t i) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    Uopcode opc = t->ucode.Opc;
    if (opc == Ulab && i != l.do_index) {
      int32_t nested = -1;
      auto h = nested_heads.find(i);
      if (h != nested_heads.end() && (t->ucode.Extrnal & 8) == 0) {
        const dd_loop_struct &k = dd_loop_array[h->second];
        auto src = label_sources.find(i);
        if (k.loop_begin >= 0 && k.loop_end >= 0 &&
            (src == label_sources.end() ||
             (src->second.first >= stmt_no(k.loop_begin) && src->second.second <= stmt_no(k.loop_end))))
          nested = h->second;
      }
      body_labels.push_back({stmt_no(i), nested});
    } else if (is_jump(opc)) {
      int32_t target = t->symbol >= 0 && t->symbol < dd_next_stmt ? stmt_no(t->symbol) : -1;
      body_jumps.push_back({stmt_no(i), target});
    }
  });
}

// True when x has an assignment recorded in loop d inside nested loop k.
bool assigned_inside(sym_loc x, int32_t k) {
  const dd_loop_struct &n = dd_loop_array[k];
  int32_t lo = stmt_no(n.loop_begin), hi = stmt_no(n.loop_end);
  const symasgn_struct &a = symbol_assigned[size_t(x)];
  auto inside = [&](int32_t s) { return s >= 0 && stmt_no(s) >= lo && stmt_no(s) <= hi; };
  if (a.which_stmt >= 0) return inside(a.which_stmt);
  for (int32_t r = a.range_index; r != -1; r = symbol_range[r].next)
    if (inside(symbol_range[r].start_stmt)) return true;
  return false;
}

// True when some label of the body between stmt_no from and to (both
// excluded) may be entered without passing from.
bool label_between(sym_loc x, int32_t from, int32_t to) {
  for (const body_label &b : body_labels) {
    if (b.stmt_no <= from || b.stmt_no >= to) continue;
    if (b.nested_loop >= 0 && !assigned_inside(x, b.nested_loop)) continue;
    return true;
  }
  return false;
}

// An induction update may be skipped or repeated when a label other than a
// nested loop's back-edge target precedes it, or a jump before it lands
// after it inside the body.
bool update_is_conditional(int32_t s, int32_t d) {
  int32_t at = stmt_no(s);
  for (const body_label &b : body_labels)
    if (b.stmt_no < at && b.nested_loop < 0) return true;
  int32_t end = stmt_no(dd_loop_array[d].br_index);
  for (const auto &[from, target] : body_jumps)
    if (from < at && (target < 0 || (target > at && target < end))) return true;
  return false;
}

bool excluded_symbol(sym_loc x) {
  return !valid_symbol(x) || symtab[x].equivalenced || bb_unseen_change(x);
}

// Loads in a value whose variables change nowhere in loop d, and nothing
// that reads memory through an address or has an effect.
bool stable_value(tree_node_ptr t) {
  if (!t) return true;
  switch (t->ucode.Opc) {
    case Ulod:
      if (t->ucode.Lexlev & 1) return false;
      if (excluded_symbol(t->symbol) || stored_any[size_t(t->symbol)]) return false;
      return true;
    case Uldc: case Ulda:
      break;
    case Uabs: case Uadd: case Uand: case Ucvt: case Ucvtl: case Udec: case Udiv: case Uequ: case Ugeq:
    case Ugrt: case Uinc: case Uior: case Uleq: case Ules: case Ulnot: case Umax: case Umin: case Umod:
    case Umpy: case Uneg: case Uneq: case Unot: case Uodd: case Ushl: case Ushr: case Usqr: case Usub:
    case Uxor: case Urem: case Uixa:
      break;
    default:
      return false;
  }
  return stable_value(t->lchild) && stable_value(t->mchild) && stable_value(t->rchild);
}

tree_node_ptr lower_bound(const dd_loop_struct &l) {
  return l.sym_lower ? uc_copy(l.sym_lower) : gn_int_const_node(l.lower_bnd);
}

// The loop of s's own nesting level.
int32_t own_loop(int32_t s) {
  int32_t level = dd_stmt_array[s].nlevel, n = 1;
  for (auto *e = static_cast<loop_stack_struct *>(dd_stmt_array[s].loops.head); e; e = e->next, n++)
    if (n == level) return e->key;
  return -1;
}

void insert_entry_store(sym_loc x0, sym_loc x, int32_t d) {
  const dd_loop_struct &l = dd_loop_array[d];
  int32_t before = dd_stmt_array[l.loop_begin].prev_stmt;
  int32_t s = uc_add_stmt(before, gn_symbol_str_node(x0, gn_symbol_lod_node(x)));
  // The store belongs to the loops around d.
  dd_stmt_struct &n = dd_stmt_array[s];
  n.loops = short_list{};
  n.do_stmt_index = -1;
  int16_t level = 0;
  for (auto *e = static_cast<loop_stack_struct *>(dd_stmt_array[l.do_index].loops.head); e; e = e->next) {
    if (e->key == d) break;
    auto *c = static_cast<loop_stack_struct *>(dd_getmem(sizeof(loop_stack_struct)));
    if (!c) dd_error("ERROR : Compiler is out of memory.");
    c->key = e->key;
    c->val = s;
    if (n.loops.tail)
      static_cast<loop_stack_struct *>(n.loops.tail)->next = c;
    else
      n.loops.head = c;
    n.loops.tail = c;
    n.do_stmt_index = int16_t(e->key);
    level++;
  }
  n.nlevel = level;
}

int32_t get_new_biv_symbol(int32_t s, sym_loc x, int32_t d) {
  tree_node_ptr v = dd_stmt_array[s].statement->mchild;
  if (symtab[x].Dtype != Jdt || !v || !v->lchild || !v->rchild) return 0;
  int32_t step = 0;
  auto load_x = [&](tree_node_ptr n) { return n->ucode.Opc == Ulod && n->symbol == x; };
  auto constant = [](tree_node_ptr n) { return n->ucode.Opc == Uldc && n->ucode.Dtype == Jdt; };
  if (v->ucode.Opc == Uadd) {
    if (constant(v->lchild) && load_x(v->rchild))
      step = v->lchild->ucode.Constval.Ival;
    else if (load_x(v->lchild) && constant(v->rchild))
      step = v->rchild->ucode.Constval.Ival;
    else
      return 0;
  } else if (v->ucode.Opc == Usub) {
    if (!load_x(v->lchild) || !constant(v->rchild)) return 0;
    step = int32_t(0u - uint32_t(v->rchild->ucode.Constval.Ival));
  } else {
    return 0;
  }
  if (step == 0 || own_loop(s) != d) return 0;
  // The closed form counts from the loop's index and lower bound: both must
  // be what the loop started from.
  const dd_loop_struct &l = dd_loop_array[d];
  if (!valid_symbol(l.symbol) || !stable_value(l.sym_lower)) return 0;
  if (update_is_conditional(s, d)) return 0;
  biv_struct &b = symbol_biv[size_t(x)];
  b.increment = step;
  b.curr_do = d;
  if (b.symbol == -1) {
    sym_loc x0 = st_temp(Jdt, symtab[x].length);
    grow_symbols();
    insert_entry_store(x0, x, d);
    symbol_biv[size_t(x)].symbol = x0;
  }
  return 1;
}

void set_assignments(int32_t d) {
  walk_body(d, [&](int32_t s) {
    tree_node_ptr t = dd_stmt_array[s].statement;
    if (t->ucode.Opc != Ustr) return;
    sym_loc x = t->symbol;
    if (!valid_symbol(x) || symtab[x].equivalenced) return;
    if (t->ucode.Dtype != Jdt && t->ucode.Dtype != Adt) return;
    if (symbol_next[size_t(x)] == -1) {
      symbol_next[size_t(x)] = start_symbol == -1 ? x : start_symbol;
      start_symbol = x;
    }
    bool update = is_biv(t->mchild, x);
    // get_new_biv_symbol may add symbols: the state is looked up afresh.
    auto a = [x]() -> symasgn_struct & { return symbol_assigned[size_t(x)]; };
    // Changes the recorded assignments cannot follow exclude the variable.
    if (bb_unseen_change(x) || (t->ucode.Lexlev & 1) || (stored_any[size_t(x)] & 2)) {
      a().which_stmt = -3;
      return;
    }
    switch (a().which_stmt) {
      case -1:
        a().which_stmt = s;
        if (update && !get_new_biv_symbol(s, x, d)) a().which_stmt = -3;
        break;
      case -3:
        break;
      case -2: {
        int32_t last = a().range_index;
        while (symbol_range[last].next != -1) last = symbol_range[last].next;
        if (symbol_biv[size_t(x)].symbol != -1) {
          if (update && get_new_biv_symbol(s, x, d)) {
            symbol_range[last].end_stmt = s;
            int32_t r = new_range_index(s, -1, -1);
            symbol_range[r].this_increment = symbol_biv[size_t(x)].increment;
            symbol_range[last].next = r;
          } else {
            a().which_stmt = -3;
          }
        } else if (!update) {
          symbol_range[last].end_stmt = s;
          int32_t r = new_range_index(s, -1, -1);
          symbol_range[last].next = r;
        } else {
          a().which_stmt = -3;
        }
        break;
      }
      default: {
        int32_t first = a().which_stmt;
        if (symbol_biv[size_t(x)].symbol != -1) {
          int32_t first_step = symbol_biv[size_t(x)].increment;
          if (update && get_new_biv_symbol(s, x, d)) {
            int32_t r2 = new_range_index(s, -1, -1);
            symbol_range[r2].this_increment = symbol_biv[size_t(x)].increment;
            int32_t r1 = new_range_index(first, s, r2);
            symbol_range[r1].this_increment = first_step;
            a().range_index = r1;
            a().which_stmt = -2;
          } else {
            a().which_stmt = -3;
          }
        } else if (!update) {
          int32_t r2 = new_range_index(s, -1, -1);
          a().range_index = new_range_index(first, s, r2);
          a().which_stmt = -2;
        } else {
          a().which_stmt = -3;
        }
        break;
      }
    }
  });
}

[[noreturn]] void assertion_failed() {
  std::fprintf(stderr, "Assertion failed: SOPC(UCODE(temp_node)) == Ustr, file bbprop.cpp\n");
  std::abort();
}

bool is_complex_expr(int32_t a) {
  tree_node_ptr t = dd_stmt_array[a].statement;
  if (!t || t->ucode.Opc != Ustr) assertion_failed();
  tree_node_ptr v = t->mchild;
  if (!v) return true;
  if (v->ucode.Opc == Ulod) return false;
  if ((v->ucode.Opc == Uadd || v->ucode.Opc == Usub) && v->lchild && v->rchild) {
    auto int_const = [](tree_node_ptr n) { return n->ucode.Opc == Uldc && n->ucode.Dtype == Jdt; };
    bool lr = v->lchild->ucode.Opc == Ulod && int_const(v->rchild);
    bool rl = int_const(v->lchild) && v->rchild->ucode.Opc == Ulod;
    if (lr || rl) return false;
  }
  return true;
}

// True when every loop around a also encloses s.
bool loops_enclose(int32_t a, int32_t s) {
  auto *x = static_cast<loop_stack_struct *>(dd_stmt_array[a].loops.head);
  auto *y = static_cast<loop_stack_struct *>(dd_stmt_array[s].loops.head);
  for (; x; x = x->next, y = y->next)
    if (!y || x->key != y->key) return false;
  return true;
}

tree_node_ptr do_biv_substitution(sym_loc x, tree_node_ptr node, int32_t s) {
  const biv_struct &b = symbol_biv[size_t(x)];
  const symasgn_struct &a = symbol_assigned[size_t(x)];
  int32_t c = 0, p = 0;
  int16_t level = dd_stmt_array[s].nlevel;
  if (a.which_stmt >= 0) {
    if (dd_stmt_array[a.which_stmt].nlevel != level) return node;
    c = b.increment;
    p = stmt_no(s) >= stmt_no(a.which_stmt) ? c : 0;
  } else {
    for (int32_t r = a.range_index; r != -1; r = symbol_range[r].next) {
      const rng_struct &g = symbol_range[r];
      if (dd_stmt_array[g.start_stmt].nlevel != level) return node;
      c = int32_t(uint32_t(c) + uint32_t(g.this_increment));
      if (stmt_no(g.start_stmt) < stmt_no(s)) p = int32_t(uint32_t(p) + uint32_t(g.this_increment));
    }
  }
  if (c == 0) return node;
  const dd_loop_struct &l = dd_loop_array[b.curr_do];
  tree_node_ptr i = gn_symbol_lod_node(l.symbol);
  tree_node_ptr lo = lower_bound(l);
  if (c != 1) {
    i = gn_mpy_node(Jdt, i, gn_int_const_node(c));
    lo = gn_mpy_node(Jdt, lo, gn_int_const_node(c));
  }
  tree_node_ptr e = gn_sub_node(Jdt, gn_add_node(Jdt, i, gn_symbol_lod_node(b.symbol)), lo);
  if (p != 0) e = gn_add_node(Jdt, e, gn_int_const_node(p));
  uc_release(node);
  return e;
}

tree_node_ptr copy_prop(tree_node_ptr t, int32_t s) {
  if (!t) return t;
  t->lchild = copy_prop(t->lchild, s);
  t->rchild = copy_prop(t->rchild, s);
  t->mchild = copy_prop(t->mchild, s);
  if (t->ucode.Opc != Ulod || (t->ucode.Lexlev & 1)) return t;
  sym_loc x = t->symbol;
  if (excluded_symbol(x)) return t;
  const symasgn_struct &a = symbol_assigned[size_t(x)];
  if (a.which_stmt == -1 || a.which_stmt == -3) return t;
  if (symbol_biv[size_t(x)].symbol != -1) return do_biv_substitution(x, t, s);
  int32_t reaching = -1;
  if (a.which_stmt >= 0) {
    if (stmt_no(a.which_stmt) >= stmt_no(s)) return t;
    reaching = a.which_stmt;
  } else {
    if (a.range_index == -1 || stmt_no(symbol_range[a.range_index].start_stmt) >= stmt_no(s)) return t;
    for (int32_t r = a.range_index; r != -1; r = symbol_range[r].next) {
      const rng_struct &g = symbol_range[r];
      if (stmt_no(g.start_stmt) < stmt_no(s) && (g.end_stmt == -1 || stmt_no(g.end_stmt) >= stmt_no(s))) {
        reaching = g.start_stmt;
        break;
      }
    }
    if (reaching == -1) return t;
  }
  if (dd_stmt_array[reaching].nlevel != dd_stmt_array[s].nlevel && is_complex_expr(reaching)) return t;
  // The assignment must be certain to have run, and to be the last one run,
  // whenever the use runs.
  if (!loops_enclose(reaching, s)) return t;
  if (label_between(x, stmt_no(reaching), stmt_no(s))) return t;
  tree_node_ptr value = dd_stmt_array[reaching].statement->mchild;
  if (!value || !stable_value(value)) return t;
  if (value->ucode.Dtype != t->ucode.Dtype && !(value->ucode.Dtype == Jdt && t->ucode.Dtype == Adt) &&
      !(value->ucode.Dtype == Adt && t->ucode.Dtype == Jdt))
    return t;
  uc_release(t);
  return uc_copy(value);
}

void copy_and_biv_prop(int32_t d) {
  walk_body(d, [&](int32_t s) {
    tree_node_ptr t = dd_stmt_array[s].statement;
    if (t->ucode.Opc == Ustr && is_biv(t->mchild, t->symbol)) return;
    dd_stmt_array[s].statement = copy_prop(t, s);
  });
}

void clear_symbols() {
  for (sym_loc x = start_symbol; x != -1;) {
    sym_loc n = symbol_next[size_t(x)];
    symbol_assigned[size_t(x)].which_stmt = -1;
    symbol_biv[size_t(x)] = biv_struct{-1, 0, -1};
    symbol_next[size_t(x)] = -1;
    x = n == x ? -1 : n;
  }
  start_symbol = -1;
}

void bb_walk_loops(int32_t d) {
  // Siblings in a loop, children recursively: the depth of the walk is the
  // depth of the nest.
  for (; d != -1; d = dd_loop_array[d].sibling) {
    const dd_loop_struct &l = dd_loop_array[d];
    if (!l.ignore_loop && l.do_index >= 0 && l.br_index >= 0) {
      scan_loop(d);
      set_assignments(d);
      copy_and_biv_prop(d);
      clear_symbols();
    }
    bb_walk_loops(l.child);
  }
}

void release_all() {
  symbol_assigned.clear();
  symbol_biv.clear();
  symbol_next.clear();
  stored_any.clear();
  stored_list.clear();
  body_labels.clear();
  body_jumps.clear();
  label_sources.clear();
  std::free(symbol_range);
  symbol_range = nullptr;
  range_count = range_capacity = 0;
  start_symbol = -1;
}

bool has_indirect_jump() {
  for (int32_t i = 0; i != -1; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t && t->ucode.Opc == Uijp) return true;
    if (i == dd_last_stmt) break;
  }
  return false;
}

}  // namespace

void bb_copy_prop() {
  if (debug(dbg_nocopy)) return;
  if (debug(dbg_bblock)) std::printf("Performing copy propagation within loops. ");
  // An indirect jump may enter any label: no assignment is certain to reach.
  if (dd_next_do <= 0 || dd_last_stmt < 0 || has_indirect_jump()) return;
  try {
    bb_mark_unseen_changes();
    grow_symbols();
    note_label_sources();
    bb_walk_loops(0);
  } catch (...) {
    release_all();
    throw;
  }
  release_all();
}
