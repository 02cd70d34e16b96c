// The dependence graph of one loop nest: every load and store of the nest
// filed as a reference, references of one variable paired, their subscripts
// put in coefficient form and the pairs handed to the dependence test, which
// adds the edges.  Also the per-statement tables of where each loop index
// occurs among an array reference's subscripts.
#include "ddbldgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ddgetc.h"
#include "dddump.h"
#include "ddscalar.h"
#include "ddstore.h"
#include "ddtest.h"
#include "globals.h"
#include "print.h"
#include "simplify.h"
#include "ucutil.h"

namespace {

// The lists are shared by the whole construction: dd_buildlists refills them for one nest, and
// dd_bldgr frees them at the end and on failure. Loads are filed in input_list and stores in
// output_list, in the order the statements are walked.
var_list_type input_list;
var_list_type output_list;
var_list_type both_list;  // no reference is filed in it
// Marks a subscript position that exists but has no loop index in it, as against a null slot,
// which stands for no position. It must be created before dd_set_stmt_lists runs, because
// dd_set_subscripts stores this pointer in the tables.
tree_node_ptr dummy_node = nullptr;

bool trace() { return debug(dbg_bldgr); }

// Frees the list cells only and leaves the list empty for reuse. The key trees stay alive, since
// check_array_list has put the same pointers into the statements' array_list entries.
void free_list(var_list_type &l) {
  for (var_list_struct *e = l.head; e;) {
    var_list_struct *n = e->next;
    dd_freemem(e);
    e = n;
  }
  l = var_list_type{};
}

// Appends at the tail, so the list keeps the order of the walk. The tree is copied, which gives
// each filed reference a root node of its own, distinct by pointer even from one that prints
// alike.
void dd_add_expr(tree_node_ptr node, int32_t stmt, var_list_type &list, bool output) {
  if (trace()) {
    std::printf("entered dd_add_expr with expression : ");
    uc_print_tree(node);
    std::printf(output ? " dd_OUT\n" : " dd_IN\n");
  }
  auto *e = static_cast<var_list_struct *>(dd_getmem(sizeof(var_list_struct)));
  if (!e) dd_error("ERROR : Compiler is out of memory.");
  e->key = uc_copy(node);
  e->val = stmt;
  e->next = nullptr;
  if (list.tail)
    list.tail->next = e;
  else
    list.head = e;
  list.tail = e;
}

void dd_walk_expr(tree_node_ptr node, int32_t stmt) {
  if (!node) return;
  switch (node->ucode.Opc) {
    case Ulod:
      dd_add_expr(node, stmt, input_list, false);
      break;
    case Uilod:
      dd_add_expr(node, stmt, input_list, false);
      // The loads that compute the address are read too: IDX in A(IDX(I))
      // depends on the stores of IDX.
      dd_walk_expr(node->mchild, stmt);
      break;
    case Ustr:
      dd_add_expr(node, stmt, output_list, true);
      dd_walk_expr(node->mchild, stmt);
      break;
    case Uistr: {
      // The stored value is detached while the store is filed, so the copy in output_list holds
      // the address alone. Otherwise dd_set_subscripts, which visits rchild too, would take
      // indices of the right-hand side for subscripts of the store. The exception path puts the
      // value back as well, or the statement would lose it.
      tree_node_ptr value = node->rchild;
      node->rchild = nullptr;
      try {
        dd_add_expr(node, stmt, output_list, true);
        dd_walk_expr(node->lchild, stmt);
      } catch (...) {
        node->rchild = value;
        throw;
      }
      node->rchild = value;
      dd_walk_expr(value, stmt);
      break;
    }
    case Uixa:
      dd_walk_expr(node->rchild, stmt);
      if (!node->lchild || node->lchild->ucode.Opc != Ulod) dd_walk_expr(node->lchild, stmt);
      break;
    case Uadd: case Uand: case Udiv: case Uequ: case Ugeq: case Ugrt: case Uior: case Ubsub: case Uleq:
    case Ules: case Umax: case Umin: case Umod: case Umpy: case Uneq: case Ushl: case Ushr: case Usub:
    case Uxor: case Urem:
      dd_walk_expr(node->lchild, stmt);
      dd_walk_expr(node->rchild, stmt);
      break;
    case Uabs: case Ucvt: case Ucvtl: case Udec: case Uinc: case Uneg: case Unot: case Urnd: case Usqr:
    case Usqrt: case Ufjp: case Utjp: case Uujp: case Uxjp: case Uijp: case Upar: case Urpar:
      dd_walk_expr(node->mchild, stmt);
      break;
    case Uidx:
      dd_walk_expr(node->lchild, stmt);
      dd_walk_expr(node->mchild, stmt);
      dd_walk_expr(node->rchild, stmt);
      break;
    case Uclab: case Ueof: case Ulex: case Uopar: case Umovv: case Uhsym:
      dd_error("Unknown kind of Ucode operator encountered ");
    default:
      if (int(node->ucode.Opc) >= kUopcodeCount) dd_error("Unknown kind of Ucode operator encountered ");
      break;
  }
}

// Follows next_stmt from do_index up to but not including br_index. Statements of inner loops lie
// on the same chain, so the whole nest is filed in one pass.
void dd_buildlists(int32_t curr_do) {
  free_list(input_list);
  free_list(output_list);
  free_list(both_list);
  const dd_loop_struct &l = dd_loop_array[curr_do];
  Uopcode skip_to = Unop;
  bool skipping = false;
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = dd_stmt_array[i].next_stmt) {
    uc_check_stmt_range(i);
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t) continue;
    if (trace()) {
      std::printf("working on statement : ");
      uc_print_tree(t);
      std::printf("\n");
    }
    Uopcode opc = t->ucode.Opc;
    // Everything from Ulbgn to Ulbdy and from Ultrm to Ulend is passed over, both end markers
    // included, so loop control code contributes no references.
    if (skipping) {
      if (opc == skip_to) skipping = false;
      continue;
    }
    if (opc == Ulbgn || opc == Ultrm) {
      skipping = true;
      skip_to = opc == Ulbgn ? Ulbdy : Ulend;
      continue;
    }
    dd_walk_expr(t, i);
  }
}

void dump_section(const char *title, const var_list_type &l, const char *format) {
  std::printf("%s", title);
  for (const var_list_struct *e = l.head; e; e = e->next) {
    std::printf(format, dd_stmt_array[e->val].stmt_no, uc_node_number(e->key));
    uc_print_tree(e->key);
    std::printf("\n");
  }
  std::printf("\n");
}

void dump_lists() {
  std::printf("STMT \tEXPRESSION\n\n");
  dump_section("dumping out the output list. \n", output_list, "%-3d.%x");
  dump_section("dumping out the input list. \n", input_list, "%-3d.%x\t");
  dump_section("dumping out the both list. \n", both_list, "%-3d.%x\t");
}

bool is_index_var(tree_node_ptr n) {
  return n && (n->ucode.Opc == Ulod || n->ucode.Opc == Ulda) && n->symbol >= kFirstSymbol &&
         n->symbol < st_num_symbols() && symtab[n->symbol].type == 1;
}

void dd_set_subscripts(tree_node_ptr node, tree_node_ptr *table, int32_t p) {
  if (!node || p >= kCoeffSlots) return;
  auto fill_dummy = [&](int32_t q) {
    if (q < kCoeffSlots && !table[q]) table[q] = dummy_node;
  };
  switch (node->ucode.Opc) {
    case Ulod:
    case Ulda:
      if (is_index_var(node)) table[p] = node;
      return;
    case Uidx:
      p++;
      dd_set_subscripts(node->rchild, table, p);
      fill_dummy(p);
      if (node->lchild && node->lchild->ucode.Opc == Uidx) {
        dd_set_subscripts(node->lchild, table, p);
      } else {
        p++;
        dd_set_subscripts(node->lchild, table, p);
        fill_dummy(p);
      }
      return;
    case Uixa:
      if (node->rchild && node->rchild->ucode.Opc == Uidx) {
        dd_set_subscripts(node->rchild, table, p);
        return;
      }
      p++;
      dd_set_subscripts(node->lchild, table, p);
      fill_dummy(p);
      dd_set_subscripts(node->rchild, table, p);
      return;
    default:
      dd_set_subscripts(node->lchild, table, p);
      dd_set_subscripts(node->mchild, table, p);
      dd_set_subscripts(node->rchild, table, p);
      return;
  }
}

// Gives an array reference a table in its statement's array_list and fills it; scalars get none.
// The table comes from calloc because dd_set_subscripts takes a null slot as empty.
void check_array_list(int32_t stmt, tree_node_ptr ref) {
  if (trace()) {
    std::printf("Entered check_array_list with : ");
    uc_print_tree(ref);
  }
  if (ref->ucode.Opc == Ulod || ref->ucode.Opc == Ustr) {
    if (trace()) std::printf("A scalar variable .... so returning.\n");
    return;
  }
  short_list &list = dd_stmt_array[stmt].array_list;
  array_list_struct *found = nullptr;
  for (auto *e = static_cast<array_list_struct *>(list.head); e; e = e->next)
    if (e->val == ref) found = e;
  if (!found) {
    auto *table = static_cast<tree_node_ptr *>(std::calloc(kCoeffSlots, sizeof(tree_node_ptr)));
    auto *e = static_cast<array_list_struct *>(dd_getmem(sizeof(array_list_struct)));
    if (!table || !e) {
      std::free(table);
      dd_freemem(e);
      dd_error("Compiler is out of memory.\n");
    }
    e->key = table;
    e->val = ref;
    e->next = static_cast<array_list_struct *>(list.head);
    list.head = e;
    if (!list.tail) list.tail = e;
    found = e;
  }
  dd_set_subscripts(ref, found->key, 0);
}

void dd_set_stmt_lists() {
  for (var_list_struct *e = input_list.head; e; e = e->next) check_array_list(e->val, e->key);
  for (var_list_struct *e = output_list.head; e; e = e->next) check_array_list(e->val, e->key);
}

// The array address of an indirect reference: the base under its Uixa.
tree_node_ptr reference_base(tree_node_ptr n) {
  tree_node_ptr a = n->ucode.Opc == Uilod ? n->mchild : n->lchild;
  if (!a) return nullptr;
  if (a->ucode.Opc == Uadd) {
    if (a->lchild && a->lchild->ucode.Opc == Uixa)
      a = a->lchild;
    else if (a->rchild && a->rchild->ucode.Opc == Uixa)
      a = a->rchild;
  }
  // Null means that no Uixa was found; same_array then assumes a dependence between two indirect
  // references.
  return a->ucode.Opc == Uixa ? a->lchild : nullptr;
}

// The constant added to an indirect reference's indexed address: the
// addend of a Uadd over it, if any.
tree_node_ptr address_addend(tree_node_ptr n) {
  tree_node_ptr a = n->ucode.Opc == Uilod ? n->mchild : n->lchild;
  if (!a || a->ucode.Opc != Uadd) return nullptr;
  if (a->lchild && a->lchild->ucode.Opc == Uixa) return a->rchild;
  if (a->rchild && a->rchild->ucode.Opc == Uixa) return a->lchild;
  return nullptr;
}

// Both references add the same displacement (their own and the addend of
// their address) to their indexed address.
bool same_displacement(tree_node_ptr s1, tree_node_ptr s2) {
  if (s1->ucode.I1 != s2->ucode.I1) return false;
  tree_node_ptr a1 = address_addend(s1);
  tree_node_ptr a2 = address_addend(s2);
  // Two absent addends match as null pointers. One absent and one present differ, even if the
  // present one is zero, which only makes the pair assumed.
  return a1 == a2 || (a1 && a2 && uc_identical(a1, a2));
}

// An array address the overlap test can place: a variable's address, or a
// pointer variable's value.
bool names_variable(tree_node_ptr b) { return b && (b->ucode.Opc == Ulda || b->ucode.Opc == Ulod); }

tree_node_ptr innermost_base(tree_node_ptr b) {
  while (b && b->ucode.Opc == Uixa) b = b->lchild;
  return b;
}

bool is_indirect(tree_node_ptr n) { return n->ucode.Opc == Uilod || n->ucode.Opc == Uistr; }
bool is_direct(tree_node_ptr n) { return n->ucode.Opc == Ulod || n->ucode.Opc == Ustr; }

// dd_same_array, telling also whether the pair's subscripts are beyond a
// position-by-position comparison (nested indexing).
int32_t same_array(tree_node_ptr s1, tree_node_ptr s2, bool &nested) {
  // Result 0 drops the pair. Result 1 sends it to dd_test, where nested reports that the
  // subscripts alone cannot decide it.
  nested = false;
  if (!s1 || !s2) return 0;
  if (is_indirect(s1) && is_indirect(s2)) {
    tree_node_ptr b1 = reference_base(s1);
    tree_node_ptr b2 = reference_base(s2);
    // An address that names no variable (a pointer stepped by a constant,
    // an address without an index) may reach any element: every
    // dependence is assumed.
    if (!b1 || !b2) {
      nested = true;
      return 1;
    }
    if (b1->ucode.Opc == Uixa || b2->ucode.Opc == Uixa) {
      // A(I, J) through nested indexing: the same array when the innermost
      // bases name the same variable, whatever the outer indices are.
      nested = true;
      tree_node_ptr i1 = innermost_base(b1);
      tree_node_ptr i2 = innermost_base(b2);
      if (!names_variable(i1) || !names_variable(i2)) return 1;
      return uc_same_var(i1->ucode, i2->ucode);
    }
    if (!names_variable(b1) || !names_variable(b2)) {
      nested = true;
      return 1;
    }
    if (!uc_same_var(b1->ucode, b2->ucode)) return 0;
    // The subscripts place both references alike only from the same
    // address: a different displacement, addend or array address within
    // the same storage (v(i) against v(i) + 16 elements) leaves them apart
    // by an amount the subscripts do not show.
    nested = !same_displacement(s1, s2) || (b1->ucode.Opc == Ulda && b1->ucode.offset != b2->ucode.offset);
    return 1;
  }
  if (is_indirect(s1) && is_direct(s2)) {
    tree_node_ptr b = reference_base(s1);
    // A direct reference meets an array reference when it names the variable that serves as base,
    // such as the pointer p under p(i).
    return b ? uc_same_var(b->ucode, s2->ucode) : 0;
  }
  if (is_direct(s1) && is_indirect(s2)) {
    tree_node_ptr b = reference_base(s2);
    return b ? uc_same_var(s1->ucode, b->ucode) : 0;
  }
  if (is_direct(s1) && is_direct(s2)) return uc_same_var(s1->ucode, s2->ucode);
  return 0;
}

// Compares the loop stacks from the outermost loop inwards; both must hold the same loops and end
// together. Stacks 1, 2 and 1, 2 match, while 1 and 1, 2 do not.
int32_t loops_are_common(int32_t a, int32_t b) {
  auto *x = static_cast<loop_stack_struct *>(dd_stmt_array[a].loops.head);
  auto *y = static_cast<loop_stack_struct *>(dd_stmt_array[b].loops.head);
  for (; x && y; x = x->next, y = y->next)
    if (x->key != y->key) return 0;
  return !x && !y ? 1 : 0;
}

// Puts level 0 at the head of a subscript's coefficient list.
void zero_level_first(dd_subscript &s) {
  // An empty list has first at -1, which becomes the end mark of level 0, so one step serves empty
  // and filled lists. Levels ascend along the list, so 0 belongs at the head.
  if (s.first == 0) return;
  s.coeffs[0].next_coeff = s.first;
  s.first = 0;
  s.no_nonzero++;
}

// The constant term and sym_middle each get a tree of their own, so that they share no nodes. The
// tree p itself is taken over, so the caller must pass one that nothing else holds.
void add_symbolic_constant(dd_subscript &s, tree_node_ptr p) {
  tree_node_ptr &c0 = s.coeffs[0].sym_coeff;
  tree_node_ptr copy = uc_copy(p);
  c0 = c0 ? gn_add_node(Jdt, c0, p) : p;
  s.sym_middle = s.sym_middle ? gn_add_node(Jdt, s.sym_middle, copy) : copy;
}

}  // namespace

// Restates the subscripts for loops counted from 1. With lower bound L the index is I = I' + (L -
// 1), so a coefficient c adds c * (L - 1) to the constant term. For 4*I + 1 and lower bound 3 that
// is 8: the constant becomes 9, and middle goes from 5 to 13, the subscript's value at I = 3. The
// coefficients themselves stay as they are. With last at -1 no descriptor is touched.
void adjust_subs(dd_subscript *s, int32_t last, int32_t stmt) {
  int32_t filled = std::min(last + 1, int32_t(kMaxSubscripts));
  for (auto *e = static_cast<loop_stack_struct *>(dd_stmt_array[stmt].loops.head); e; e = e->next) {
    const dd_loop_struct &l = dd_loop_array[e->key];
    if (l.ignore_loop) continue;
    if (l.step != 1 || l.sym_step) dd_error("Standardization failed to remove one loop. \n");
    if (!l.sym_lower && l.lower_bnd == 1) continue;
    int32_t level = l.nlevel;
    if (level < 0 || level >= kCoeffSlots) continue;
    for (int32_t k = 0; k < filled; k++) {
      dd_subscript &r = s[k];
      int32_t c = r.coeffs[level].coeff;
      tree_node_ptr sym = r.coeffs[level].sym_coeff;
      if (!l.sym_lower) {
        // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined.
        int32_t d = int32_t(uint32_t(l.lower_bnd) - 1u);
        if (c != 0) {
          int32_t add = int32_t(uint32_t(c) * uint32_t(d));
          r.coeffs[0].coeff = int32_t(uint32_t(r.coeffs[0].coeff) + uint32_t(add));
          r.middle = int32_t(uint32_t(r.middle) + uint32_t(add));
        }
        if (sym) {
          add_symbolic_constant(r, gn_mpy_node(Jdt, uc_copy(sym), gn_int_const_node(d)));
          zero_level_first(r);
          // The constant term is now symbolic as well.
          if (r.sub_type == dd_LINEAR) r.sub_type = dd_SYMBOLIC_ADD;
          else if (r.sub_type == dd_SYMBOLIC_MUL) r.sub_type = dd_SYMBOLIC;
        }
        continue;
      }
      auto lower_less_one = [&]() {
        return gn_sub_node(Jdt, uc_copy(l.sym_lower), gn_int_const_node(1));
      };
      switch (r.sub_type) {
        case dd_LINEAR:
          if (c != 0) {
            r.sub_type = dd_SYMBOLIC_ADD;
            add_symbolic_constant(r, gn_mpy_node(Jdt, lower_less_one(), gn_int_const_node(c)));
            zero_level_first(r);
          }
          break;
        case dd_SYMBOLIC_ADD:
          // Level 0 is already on the list for this class: the steps that make a subscript
          // dd_SYMBOLIC_ADD link it.
          if (c != 0) add_symbolic_constant(r, gn_mpy_node(Jdt, lower_less_one(), gn_int_const_node(c)));
          break;
        case dd_SYMBOLIC_MUL:
        case dd_SYMBOLIC:
          if (c != 0 || sym) {
            r.sub_type = dd_SYMBOLIC;
            tree_node_ptr f = sym ? gn_add_node(Jdt, uc_copy(sym), gn_int_const_node(c)) : gn_int_const_node(c);
            add_symbolic_constant(r, gn_mpy_node(Jdt, f, lower_less_one()));
            zero_level_first(r);
          }
          break;
        case dd_NONLINEAR:
          break;
        default:
          std::printf("subscript class is %d\n", int(r.sub_type));
          dd_error("Unknown kind of subscript class.\n");
      }
    }
  }
}

namespace {

// The subscripts of a reference, adjusted; the index of the last one.
int32_t describe(tree_node_ptr ref, int32_t stmt, dd_subscript *table, const char *title) {
  // A scalar yields -1, for which adjust_subs and release both work on zero subscripts.
  int32_t n = dd_getc(ref, stmt, table);
  adjust_subs(table, n, stmt);
  if (trace()) {
    std::printf(title, n + 1);
    dd_dump_subscripts(table, n);
  }
  return n;
}

// dd_getc goes on counting past the end of the table, so the count is cut to the slots that can
// have been filled in.
void release(dd_subscript *table, int32_t n) { dd_release_coeff(table, std::min(n + 1, int32_t(kMaxSubscripts))); }


}  // namespace

int32_t dd_same_array(tree_node_ptr s1, tree_node_ptr s2) {
  bool nested = false;
  return same_array(s1, s2, nested);
}

// Tests stores against loads, stores against stores and, if compute_input is set, loads against
// loads. The outer reference is described once in t1; each partner that same_array accepts is
// described in t2, tested and released before the next.
void dd_bldgr(int32_t curr_do, int32_t compute_input) {
  if (trace()) std::printf("Entered dd_bldgr.\n");
  dd_subscript t1[kCoeffSlots] = {};
  dd_subscript t2[kCoeffSlots] = {};
  // These follow what t1 and t2 hold: the index of the last subscript while described, -1 once
  // released. The handler below relies on this so as not to release a table twice.
  int32_t n1 = -1, n2 = -1;
  try {
    dd_buildlists(curr_do);
    if (trace()) dump_lists();
    dummy_node = gn_int_const_node(0);
    dd_set_stmt_lists();
    if (trace()) std::printf("Checking out the output_list\n");
    for (var_list_struct *o = output_list.head; o; o = o->next) {
      n1 = describe(o->key, o->val, t1, "No of main subscripts is %d\n");
      for (var_list_struct *i = input_list.head; i; i = i->next) {
        bool nested = false;
        if (!same_array(o->key, i->key, nested)) continue;
        n2 = describe(i->key, i->val, t2, "No of subscripts is %d\n");
        // Set anew before each test, since dd_test has no parameter for it and a value left from
        // the previous pair would otherwise still stand.
        dd_assume_pair = nested;
        dd_test(o->val, i->val, o->key, i->key, t1, t2, n1, n2, dd_OUT, dd_IN, curr_do);
        release(t2, n2);
        n2 = -1;
      }
      release(t1, n1);
      n1 = -1;
    }
    if (trace()) std::printf("Checking out output dependences.\n");
    for (var_list_struct *o = output_list.head; o; o = o->next) {
      n1 = describe(o->key, o->val, t1, "No of main subscripts is %d\n");
      // The inner loop starts at the head again, so two stores are tested in both orders. An array
      // store is also tested against itself, since it may hit one element in different iterations.
      for (var_list_struct *p = output_list.head; p; p = p->next) {
        bool nested = false;
        if (!same_array(o->key, p->key, nested)) continue;
        n2 = describe(p->key, p->val, t2, "No of subscripts is %d\n");
        dd_assume_pair = nested;
        // Two stores of one scalar are ordered like any other pair: without
        // the edge a distribution could move the earlier store after the
        // later one.  A scalar store against itself orders nothing that its
        // other references do not order already.
        if ((n1 >= 0 && n2 >= 0) || o != p)
          dd_test(o->val, p->val, o->key, p->key, t1, t2, n1, n2, dd_OUT, dd_OUT, curr_do);
        release(t2, n2);
        n2 = -1;
      }
      release(t1, n1);
      n1 = -1;
    }
    if (compute_input) {
      if (trace()) std::printf("Checking out input dependences.\n");
      for (var_list_struct *a = input_list.head; a; a = a->next) {
        n1 = describe(a->key, a->val, t1, "No of main subscripts is %d\n");
        for (var_list_struct *b = input_list.head; b; b = b->next) {
          bool nested = false;
          // Loads are paired only when their statements sit in exactly the same loops, and not
          // with themselves; scalars drop out at the subscript test below.
          if (a == b || !same_array(a->key, b->key, nested) || !loops_are_common(a->val, b->val)) continue;
          n2 = describe(b->key, b->val, t2, "No of subscripts is %d\n");
          dd_assume_pair = nested;
          if (n1 >= 0 && n2 >= 0) dd_test(a->val, b->val, a->key, b->key, t1, t2, n1, n2, dd_IN, dd_IN, curr_do);
          release(t2, n2);
          n2 = -1;
        }
        release(t1, n1);
        n1 = -1;
      }
      if (trace()) {
        dump_all_stmts();
        dump_lists();
        dd_dump_edges();
      }
    }
  } catch (...) {
    // Descriptors and lists are given back before the exception goes on; edges that dd_test has
    // already added are not undone here.
    release(t1, n1);
    release(t2, n2);
    free_list(input_list);
    free_list(output_list);
    throw;
  }
  free_list(input_list);
  free_list(output_list);
}
