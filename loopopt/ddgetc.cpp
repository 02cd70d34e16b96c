// Subscripts in coefficient form: each subscript of an array reference as a
// constant term plus, per enclosing loop level, the coefficient of that
// loop's index, each an integer and optionally a symbolic tree.
#include "ddgetc.h"

#include <cstdio>

#include "dddump.h"
#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "ucutil.h"

namespace {

// The next free slot of the descriptor table, shared by the functions below. dd_getc resets it for
// each reference and getc_address derives the last index from it, so the decoding of one reference
// must finish before the next begins.
int32_t subscript_no = 0;

bool trace() { return debug(dbg_getc); }

void trace_tree(const char *text, tree_node_ptr node) {
  if (!trace()) return;
  std::fputs(text, stdout);
  uc_print_tree(node);
  std::printf("\n");
}

bool is_index_load(tree_node_ptr n) {
  return n && n->ucode.Opc == Ulod && n->symbol >= kFirstSymbol && n->symbol < st_num_symbols() &&
         symtab[n->symbol].type == 1;
}

bool contains_iv(tree_node_ptr n) {
  if (!n) return false;
  if (n->ucode.Opc == Ulod) return is_index_load(n);
  return contains_iv(n->lchild) || contains_iv(n->mchild) || contains_iv(n->rchild);
}

int32_t induct_level(tree_node_ptr n) {
  if (!n || n->ucode.Opc != Ulod) return 0;
  int32_t level = symtab[n->symbol].level;
  if (level >= kCoeffSlots) dd_error("ERROR : Level is not correct.");
  return level;
}

tree_node_ptr int_const(int32_t v) { return gn_int_const_node(v); }

void init_subscript(dd_subscript &s) {
  s.first = -1;
  s.no_nonzero = 0;
  s.middle = 0;
  s.sym_middle = nullptr;
  s.sub_node = nullptr;
  s.sub_type = dd_LINEAR;
  for (dd_coefficient &c : s.coeffs) {
    c.coeff = 0;
    c.sym_coeff = nullptr;
    c.next_coeff = -1;
  }
}

int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Links a level into the list in ascending order; a level already there changes nothing. With
// levels 0 and 3 linked, level 2 goes between them and no_nonzero rises from 2 to 3. A coefficient
// that cancels, as in I - I, stays linked with value 0, so no_nonzero counts linked levels.
void add_to_coeff_list(int32_t level, dd_subscript &s) {
  if (trace()) std::printf("Entered add_to_coeff_list with level %d\n", level);
  if (s.first == -1) {
    s.first = int16_t(level);
    s.no_nonzero = 1;
  } else {
    int32_t prev = -1;
    int32_t cur = s.first;
    while (cur != -1 && cur < level) {
      prev = cur;
      cur = s.coeffs[cur].next_coeff;
    }
    if (cur != level) {
      s.coeffs[level].next_coeff = int16_t(cur);
      if (prev == -1)
        s.first = int16_t(level);
      else
        s.coeffs[prev].next_coeff = int16_t(level);
      s.no_nonzero++;
    }
  }
  if (trace()) dd_dump_subscripts(&s, 0);
}

// Adds multiplier * node to the symbolic constant term. The coefficient and sym_middle get
// separate copies, so neither shares nodes with the other or with the statement. dd_NONLINEAR
// matches neither test at the end and therefore persists.
void add_symbolic_term(tree_node_ptr node, dd_subscript &s, int32_t multiplier) {
  tree_node_ptr t = uc_copy(node);
  if (multiplier == -1) {
    tree_node_ptr n = uc_get_tree_node();
    n->ucode.Opc = Uneg;
    n->ucode.Dtype = Jdt;
    n->mchild = t;
    t = n;
  } else if (multiplier != 1) {
    t = gn_mpy_node(Jdt, t, int_const(multiplier));
  }
  dd_coefficient &c0 = s.coeffs[0];
  c0.sym_coeff = c0.sym_coeff ? gn_add_node(Jdt, c0.sym_coeff, t) : t;
  add_to_coeff_list(0, s);
  tree_node_ptr m = uc_copy(t);
  s.sym_middle = s.sym_middle ? gn_add_node(Jdt, s.sym_middle, m) : m;
  if (s.sub_type == dd_LINEAR) s.sub_type = dd_SYMBOLIC_ADD;
  else if (s.sub_type == dd_SYMBOLIC_MUL) s.sub_type = dd_SYMBOLIC;
}

void add_multipliers(tree_node_ptr node, dd_subscript &s, int32_t multiplier, int32_t level) {
  trace_tree("Entered add_multipliers with : ", node);
  if (node->ucode.Opc == Uldc) {
    int32_t v = wrap_mul(multiplier, node->ucode.Constval.Ival);
    s.coeffs[level].coeff = wrap_add(s.coeffs[level].coeff, v);
    s.middle = wrap_add(s.middle, v);
    add_to_coeff_list(level, s);
    return;
  }
  tree_node_ptr t = uc_copy(node);
  if (multiplier != 1) t = gn_mpy_node(Jdt, t, int_const(multiplier));
  dd_coefficient &c = s.coeffs[level];
  c.sym_coeff = c.sym_coeff ? gn_add_node(Jdt, t, c.sym_coeff) : t;
  tree_node_ptr m = uc_copy(t);
  s.sym_middle = s.sym_middle ? gn_add_node(Jdt, m, s.sym_middle) : m;
  if (s.sub_type == dd_LINEAR) s.sub_type = dd_SYMBOLIC_MUL;
  else if (s.sub_type == dd_SYMBOLIC_ADD) s.sub_type = dd_SYMBOLIC;
  add_to_coeff_list(level, s);
}

void add_expr(tree_node_ptr node, dd_subscript &s, int32_t multiplier);

void add_term(tree_node_ptr node, dd_subscript &s, int32_t multiplier) {
  trace_tree("entered add_term with node : ", node);
  if (node->ucode.Opc == Uldc) {
    if (node->ucode.Dtype != Jdt) dd_error("ERROR : Cannot handle Non-integer subscripts yet. ");
    int32_t v = wrap_mul(node->ucode.Constval.Ival, multiplier);
    if (trace()) std::printf("adding value : %d\n", v);
    // The integer constant goes into slot 0 without linking level 0 into the list, so it must be
    // read from coeffs[0] directly.
    s.coeffs[0].coeff = wrap_add(s.coeffs[0].coeff, v);
    s.middle = wrap_add(s.middle, v);
    return;
  }
  if (is_index_load(node)) {
    int32_t level = symtab[node->symbol].level;
    if (trace()) std::printf("level is %d for symbol %s\n", level, symtab[node->symbol].var_name);
    if (level < 0 || level >= kCoeffSlots) dd_error("ERROR : Level is not correct.");
    s.coeffs[level].coeff = wrap_add(s.coeffs[level].coeff, multiplier);
    // middle sums the integer coefficients and the constant, which is the value of a linear
    // subscript with each index at 1: 3*I + 2*J + 5 gives 10.
    s.middle = wrap_add(s.middle, multiplier);
    add_to_coeff_list(level, s);
    return;
  }
  if (node->ucode.Opc == Ulod) {
    add_symbolic_term(node, s, multiplier);
    return;
  }
  if (contains_iv(node))
    s.sub_type = dd_NONLINEAR;
  else
    add_symbolic_term(node, s, multiplier);
}

void add_mul(tree_node_ptr node, dd_subscript &s, int32_t multiplier) {
  trace_tree("Entered add_mul with : ", node);
  tree_node_ptr l = node->lchild;
  tree_node_ptr r = node->rchild;
  if (!l || !r) {
    s.sub_type = dd_NONLINEAR;
    return;
  }
  if (is_index_load(r)) {
    if (contains_iv(l))
      s.sub_type = dd_NONLINEAR;
    else
      add_multipliers(l, s, multiplier, induct_level(r));
  } else if (is_index_load(l)) {
    if (contains_iv(r))
      s.sub_type = dd_NONLINEAR;
    else
      add_multipliers(r, s, multiplier, induct_level(l));
  } else if (l->ucode.Opc == Uldc) {
    add_expr(r, s, wrap_mul(multiplier, l->ucode.Constval.Ival));
  } else if (r->ucode.Opc == Uldc) {
    add_expr(l, s, wrap_mul(multiplier, r->ucode.Constval.Ival));
  } else if (contains_iv(l) || contains_iv(r)) {
    s.sub_type = dd_NONLINEAR;
  } else {
    add_term(node, s, multiplier);
  }
}

// Carries the factor that applies to the current part, so signs and constants are distributed down
// to single terms. After one part has turned out dd_NONLINEAR the others are still added, but the
// class does not change back.
void add_expr(tree_node_ptr node, dd_subscript &s, int32_t multiplier) {
  trace_tree("entered add_expr with node : ", node);
  if (!node) {
    s.sub_type = dd_NONLINEAR;
    return;
  }
  int32_t neg = wrap_mul(multiplier, -1);
  switch (node->ucode.Opc) {
    case Uadd:
      add_expr(node->lchild, s, multiplier);
      add_expr(node->rchild, s, multiplier);
      break;
    case Usub:
    case Ubsub:
      add_expr(node->lchild, s, multiplier);
      add_expr(node->rchild, s, neg);
      break;
    case Uneg:
      add_expr(node->mchild, s, neg);
      break;
    case Umpy:
      add_mul(node, s, multiplier);
      break;
    case Uldc:
    case Ulod:
      add_term(node, s, multiplier);
      break;
    default:
      // Other operators, among them an indirect load such as IDX(I), are not taken apart, even
      // when they contain no loop index.
      s.sub_type = dd_NONLINEAR;
      break;
  }
}

void add_coeffs(tree_node_ptr node, int32_t stmt_index, dd_subscript *s, int32_t s_no) {
  (void)stmt_index;
  trace_tree("entered add_coeffs with node : ", node);
  if (s_no >= kMaxSubscripts) {
    if (trace()) std::printf("Too many subscripts bailing out.\n");
    // The slot stays unwritten and abort_operation reports it. get_coeffs still advances
    // subscript_no, so the index returned can lie past the table.
    abort_operation = 1;
    return;
  }
  dd_subscript &r = s[s_no];
  init_subscript(r);
  r.sub_node = uc_copy(node);
  add_expr(node, r, 1);
}

tree_node_ptr idx_present(tree_node_ptr node) {
  if (!node) return nullptr;
  if (node->ucode.Opc == Uidx) return node;
  if (tree_node_ptr f = idx_present(node->lchild)) return f;
  if (tree_node_ptr f = idx_present(node->rchild)) return f;
  return idx_present(node->mchild);
}

// Records the subscripts of an index chain from slot subscript_no on.
void get_coeffs(tree_node_ptr node, int32_t stmt_index, dd_subscript *s) {
  trace_tree("entered get_coeffs with node : ", node);
  if (!node) return;
  switch (node->ucode.Opc) {
    case Uixa:
      add_coeffs(node->rchild, stmt_index, s, subscript_no);
      subscript_no++;
      break;
    case Uidx:
      // The right child comes first: Uidx(Uidx(I, J), K) fills slots 0, 1 and 2 with K, J and I.
      // These are one less than the positions dd_set_subscripts uses for the same tree.
      add_coeffs(node->rchild, stmt_index, s, subscript_no);
      subscript_no++;
      if (node->lchild && node->lchild->ucode.Opc == Uidx) {
        get_coeffs(node->lchild, stmt_index, s);
      } else {
        add_coeffs(node->lchild, stmt_index, s, subscript_no);
        subscript_no++;
      }
      break;
    default:
      if (node->lchild && node->lchild->ucode.Opc == Uidx) get_coeffs(node->lchild, stmt_index, s);
      if (node->rchild && node->rchild->ucode.Opc == Uidx) get_coeffs(node->rchild, stmt_index, s);
      break;
  }
}

int32_t getc_address(tree_node_ptr node, int32_t stmt_index, dd_subscript *s);

int32_t getc_ixa(tree_node_ptr node, int32_t stmt_index, dd_subscript *s) {
  tree_node_ptr index = node->rchild;
  if (index && (index->ucode.Opc == Uidx || index->ucode.Opc == Uixa)) return getc_address(index, stmt_index, s);
  tree_node_ptr base = node->lchild;
  // With a nested Uixa as base, only the outer index is searched for a Uidx; one inside the base
  // belongs to the inner indexing. Such a reference is described by its outer index alone, and
  // same_array marks its pairs with other indirect references as nested.
  tree_node_ptr idx = base && base->ucode.Opc == Uixa ? idx_present(index) : idx_present(node);
  if (idx) return getc_address(idx, stmt_index, s);
  get_coeffs(node, stmt_index, s);
  return 0;
}

int32_t getc_address(tree_node_ptr node, int32_t stmt_index, dd_subscript *s) {
  if (!node) return -1;
  switch (node->ucode.Opc) {
    case Uidx:
      get_coeffs(node, stmt_index, s);
      return subscript_no - 1;
    case Uixa:
      return getc_ixa(node, stmt_index, s);
    default:
      return -1;
  }
}

}  // namespace

// Returns the index of the last subscript, or -1 for a scalar or an address without indexing, in
// which case s1 is left as it was.
int32_t dd_getc(tree_node_ptr node, int32_t stmt_index, dd_subscript *s1) {
  trace_tree("Entered dd_getc with node : ", node);
  subscript_no = 0;
  if (!node) return -1;
  tree_node_ptr address = nullptr;
  switch (node->ucode.Opc) {
    case Uidx:
    case Uixa:
      address = node;
      break;
    case Uistr:
    case Uilod:
      address = node->ucode.Opc == Uistr ? node->lchild : node->mchild;
      // The addend is stripped and does not appear in the descriptors, which is why same_array
      // compares displacements separately. A Uadd with no Uixa directly under it yields no
      // subscripts.
      if (address && address->ucode.Opc == Uadd) {
        if (address->lchild && address->lchild->ucode.Opc == Uixa)
          address = address->lchild;
        else if (address->rchild && address->rchild->ucode.Opc == Uixa)
          address = address->rchild;
        else
          return -1;
      }
      break;
    default:
      return -1;
  }
  return getc_address(address, stmt_index, s1);
}

