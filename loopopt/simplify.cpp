// The expression simplifier: subtractions become additions of negated
// terms, negation is pushed into sums and constants, the sum is flattened
// into terms ordered by a structural hash, opposite identical terms cancel,
// constants fold, and a left-deep chain is rebuilt.
#include "simplify.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "ucutil.h"

namespace {

// Rewrites an integer expression into sorted, merged terms, and compares trees for structural
// equality. uc_simplify runs convert_to_add, fill, hash_value, sort_terms, merge_terms and
// build_tree in that order, and each step relies on the shape the one before leaves: fill rejects
// subtractions, and merge_terms needs equal hashes side by side. The terms pass between these
// steps in one file-level array with its counters, so one call must end before another begins.
// uc_simp_subscripts walks down address trees and applies the same work to the expressions at
// their ends.
struct simp_array_struct {
  int16_t minorOp;  // Uadd for a plus term, Uneg for a minus term
  int16_t majorOp;
  int32_t hashVal;
  tree_node_ptr node;
};

simp_array_struct *temp_array = nullptr;
int32_t next_index = 0;
// The allocation holds at least one entry more than this limit; add_term grows it once next_index
// reaches the limit.
int32_t curr_max_index = 0;

bool trace() { return debug(dbg_simp); }
void show(const char *text, tree_node_ptr t) {
  std::fputs(text, stdout);
  uc_print_tree(t);
  std::fputs("\n", stdout);
}

// A unary operand goes in m and binary operands in l and r, which is where propagate_neg and fill
// look for them.
tree_node_ptr new_node(Uopcode opc, tree_node_ptr l, tree_node_ptr m, tree_node_ptr r) {
  tree_node_ptr n = uc_get_tree_node();
  n->ucode.Opc = opc;
  n->ucode.Dtype = Jdt;
  n->lchild = l;
  n->mchild = m;
  n->rchild = r;
  return n;
}

// Frees one node whose children have been taken elsewhere.
void drop_node(tree_node_ptr n) {
  // Clearing the links first keeps the release from reaching subtrees that now belong to another
  // node.
  n->lchild = n->mchild = n->rchild = nullptr;
  uc_release(n);
}

// Takes a Uneg node and returns a tree of the same value with the sign pushed down through sums
// and into constants. The caller must store the result, because neg itself may have been released.
// For -(a + 3) each operand gets its own Uneg, giving (-a) + (-3) with -3 as a single constant.
// Other operands, such as loads and products, keep their Uneg.
tree_node_ptr propagate_neg(tree_node_ptr neg) {
  tree_node_ptr x = neg->mchild;
  if (!x) return neg;
  switch (x->ucode.Opc) {
    case Uneg: {
      tree_node_ptr inner = x->mchild;
      drop_node(x);
      drop_node(neg);
      return inner;
    }
    case Uadd: {
      tree_node_ptr a = x->lchild;
      tree_node_ptr b = x->rchild;
      x->lchild = propagate_neg(new_node(Uneg, nullptr, a, nullptr));
      x->rchild = propagate_neg(new_node(Uneg, nullptr, b, nullptr));
      drop_node(neg);
      return x;
    }
    // -(a - b) becomes (-a) + b, so only the left operand needs a new sign.
    case Usub:
    case Ubsub: {
      x->ucode.Opc = Uadd;
      x->ucode.Dtype = Jdt;
      x->lchild = propagate_neg(new_node(Uneg, nullptr, x->lchild, nullptr));
      drop_node(neg);
      return x;
    }
    case Uldc:
      // Unsigned arithmetic lets the negation wrap, so the smallest 32-bit value maps to itself.
      // offset is kept equal to Ival.
      x->ucode.Constval.Ival = x->ucode.offset = int32_t(0u - uint32_t(x->ucode.Constval.Ival));
      drop_node(neg);
      return x;
    default:
      return neg;
  }
}

tree_node_ptr convert_to_add(tree_node_ptr n) {
  if (!n) return n;
  switch (n->ucode.Opc) {
    // Decrementing x by 4 becomes x - 4 here and then, through the fall-through, x + (-4). The
    // operand moves from mchild to lchild because binary nodes keep it there.
    case Udec: {
      tree_node_ptr c = gn_int_const_node(n->ucode.I1);
      n->ucode.Opc = Usub;
      n->lchild = n->mchild;
      n->mchild = nullptr;
      n->rchild = c;
    }
      [[fallthrough]];
    case Usub:
    case Ubsub: {
      if (trace()) show("Entered convert to add with node : ", n);
      n->ucode.Opc = Uadd;
      n->rchild = propagate_neg(new_node(Uneg, nullptr, n->rchild, nullptr));
      if (trace()) show("After propagating : ", n);
      break;
    }
    case Uinc: {
      tree_node_ptr c = gn_int_const_node(n->ucode.I1);
      n->ucode.Opc = Uadd;
      n->lchild = n->mchild;
      n->mchild = nullptr;
      n->rchild = c;
      break;
    }
    default:
      break;
  }
  // The children come last because the rewriting above can leave unconverted subtractions beneath
  // this node: x - (-(a - b)) first becomes x + (a - b), and this descent turns it into x + (a +
  // (-b)).
  n->lchild = convert_to_add(n->lchild);
  n->mchild = convert_to_add(n->mchild);
  n->rchild = convert_to_add(n->rchild);
  return n;
}

void add_term(int16_t sign, int16_t major, tree_node_ptr node) {
  if (next_index >= curr_max_index) {
    // The first growth comes at 99 entries: limit is 149, 150 slots are requested and
    // curr_max_index becomes 148.
    int32_t limit = curr_max_index + 50;
    void *p = temp_array;
    uc_recalloc((size_t(curr_max_index) + 1) * sizeof(simp_array_struct),
                (size_t(limit) + 1) * sizeof(simp_array_struct), &p);
    if (!p) dd_error("ERROR : Compiler is out of memory in uc_simplify.");
    temp_array = static_cast<simp_array_struct *>(p);
    curr_max_index = limit - 1;
  }
  temp_array[next_index++] = {sign, major, 0, node};
}

// Fills the term array; the Uadd and Uneg nodes that only join terms are
// freed on the way.
void fill(tree_node_ptr n) {
  switch (n->ucode.Opc) {
    case Uadd: {
      tree_node_ptr l = n->lchild;
      tree_node_ptr r = n->rchild;
      if (!l || !r) dd_error("ERROR : unknown kind of operation in fill and hash.");
      // The children are read before the node goes. Filling left before right keeps the terms in
      // the order they had in the expression.
      drop_node(n);
      fill(l);
      fill(r);
      return;
    }
    case Uneg: {
      tree_node_ptr x = n->mchild;
      if (!x) dd_error("ERROR : unknown kind of operation in fill and hash.");
      drop_node(n);
      // The sign moves into minorOp and the operand is stored bare, so that x and -x hash alike
      // and can cancel. A sum still under a Uneg stays one term and is not split.
      add_term(Uneg, x->ucode.Opc, x);
      return;
    }
    case Umpy: case Udiv: case Urem: case Umod:
      add_term(Uadd, n->ucode.Opc, n);
      return;
    case Uldc: case Ulod: case Uilod:
      add_term(Uadd, Uadd, n);
      return;
    case Usub:
    case Ubsub:
      dd_error("ERROR : Subtract is seen.\n");
    default:
      dd_error("ERROR : unknown kind of operation in fill and hash.");
  }
}

int32_t mod101(int64_t v) { return int32_t(v % 101); }

// Trees that uc_identical accepts must get equal hashes, or merge_terms would stop before
// comparing them, so the two functions have to change together. Adding the children's hashes makes
// i * j and j * i agree; i / j and j / i collide as well, and uc_identical tells them apart. A
// product over hashes 5 and 9 gives (30 + 5 + 9) % 101 = 44.
int32_t hash_value(tree_node_ptr n) {
  if (!n) return 0;
  const Bcrec &u = n->ucode;
  auto pair = [&](int base) { return mod101(base + int64_t(hash_value(n->lchild)) + hash_value(n->rchild)); };
  switch (u.Opc) {
    case Uadd: return pair(10);
    case Usub: case Ubsub: return pair(20);
    case Umpy: return pair(30);
    case Udiv: return pair(40);
    case Umod: return pair(50);
    case Urem: return pair(60);
    // One shared value for all constants lets the sort bring them together for folding.
    case Uldc: return 0;
    case Ulod: return mod101(int64_t(u.I1) + u.offset);
    case Uilod: return mod101(int64_t(u.offset) + hash_value(n->mchild));
    default: return 0;
  }
}

// Bubble sort into descending hash order; the strict comparison leaves terms of equal hash in the
// order fill stored them.
void sort_terms() {
  for (int32_t pass = 0; pass + 1 < next_index; pass++)
    for (int32_t k = 0; k + 1 < next_index - pass; k++)
      if (temp_array[k + 1].hashVal > temp_array[k].hashVal) std::swap(temp_array[k], temp_array[k + 1]);
}

int32_t signed_value(const simp_array_struct &t) {
  int32_t v = uc_constant_value(t.node);
  return t.minorOp == Uneg ? int32_t(0u - uint32_t(v)) : v;
}

// Compares each remaining term with the later ones of equal hash. A null node marks a term already
// used up, which build_tree skips too.
void merge_terms() {
  for (int32_t i = 0; i + 1 < next_index; i++) {
    if (!temp_array[i].node) continue;
    for (int32_t j = i + 1; j < next_index; j++) {
      simp_array_struct &a = temp_array[i];
      simp_array_struct &b = temp_array[j];
      if (!b.node) continue;
      // The array is sorted, so no entry after this one can have the hash of a.
      if (b.hashVal != a.hashVal) break;
      if (trace())
        std::printf("Hash vals are : %d %d, minorOp is %d %d\n", a.hashVal, b.hashVal, a.minorOp, b.minorOp);
      if (a.minorOp != b.minorOp && uc_identical(a.node, b.node)) {
        uc_release(a.node);
        uc_release(b.node);
        a.node = b.node = nullptr;
        // The term at i is gone, so the scan on its behalf has to end.
        break;
      }
      if (uc_is_constant(a.node) && uc_is_constant(b.node)) {
        // Both values are read before their nodes are released, and the sum wraps. The result
        // stays at i, whose hash still suits a constant, and can absorb more: 2, 3 and -4 fold to
        // 5 and then to 1.
        int32_t v = int32_t(uint32_t(signed_value(a)) + uint32_t(signed_value(b)));
        uc_release(a.node);
        uc_release(b.node);
        b.node = nullptr;
        a.node = gn_int_const_node(v);
        a.minorOp = Uadd;
        a.majorOp = Uadd;
      }
    }
  }
}

// Joins the terms in array order. For a - b with hashes 5 and 9 the array holds -b before a, so
// the result is (-b) + a: a leading minus term needs a Uneg, a later one becomes a Usub. Returns
// null when no term is left.
tree_node_ptr build_tree() {
  tree_node_ptr result = nullptr;
  for (int32_t k = 0; k < next_index; k++) {
    simp_array_struct &t = temp_array[k];
    if (!t.node) continue;
    tree_node_ptr term = t.node;
    // The tree takes over the term, so the array must not keep a second reference to it.
    t.node = nullptr;
    if (!result)
      result = t.minorOp == Uneg ? new_node(Uneg, nullptr, term, nullptr) : term;
    else
      result = new_node(t.minorOp == Uneg ? Usub : Uadd, result, nullptr, term);
    if (trace()) show("tree is node : ", result);
  }
  return result;
}

void dump_terms(const char *title) {
  std::fputs(title, stdout);
  for (int32_t k = 0; k < next_index; k++)
    if (temp_array[k].node) show("", temp_array[k].node);
}

}  // namespace

tree_node_ptr uc_buildzero() { return gn_int_const_node(0); }

tree_node_ptr uc_simplify(tree_node_ptr s1) {
  if (!s1) return nullptr;
  if (!temp_array) {
    temp_array = static_cast<simp_array_struct *>(std::calloc(100, sizeof(simp_array_struct)));
    if (!temp_array) dd_error("ERROR : Compiler is out of memory in uc_simplify.");
    curr_max_index = 99;
  }
  next_index = 0;
  if (trace()) show("Entered simplify with node : ", s1);
  s1 = convert_to_add(s1);
  if (trace()) show("Tree after conversion to adds.\n", s1);
  try {
    fill(s1);
  } catch (const dd_abandon &) {
    // The terms filled so far are the procedure's no more.
    next_index = 0;
    throw;
  }
  if (trace()) dump_terms("Dumping out the nodes in the array. \n");
  for (int32_t k = 0; k < next_index; k++) temp_array[k].hashVal = hash_value(temp_array[k].node);
  sort_terms();
  merge_terms();
  if (trace()) dump_terms("Dumping out the nodes in the array after simp \n");
  tree_node_ptr result = build_tree();
  next_index = 0;
  // Every term cancelled, as in i - i.
  if (!result) result = uc_buildzero();
  if (trace()) show("After simplification the node is : ", result);
  return result;
}

// Returns 1 for equal and 0 for different. Two null trees are equal and a null never equals a
// node, so the cases below can compare absent children without a check.
int32_t uc_identical(tree_node_ptr s1, tree_node_ptr s2) {
  if (s1 == s2) return 1;
  if (!s1 || !s2) return 0;
  Uopcode a = s1->ucode.Opc;
  Uopcode b = s2->ucode.Opc;
  auto sub = [](Uopcode o) { return o == Usub || o == Ubsub; };
  // Usub and Ubsub count as one operation, as they do in hash_value.
  if (a != b && !(sub(a) && sub(b))) return 0;
  const Bcrec &u = s1->ucode;
  const Bcrec &v = s2->ucode;
  switch (a) {
    case Uldc:
      // A constant of a character-carrying type is its text.
      if (is_chartype(u.Dtype) || is_chartype(v.Dtype))
        return u.Dtype == v.Dtype && u.Constval.Ival == v.Constval.Ival &&
               (u.Constval.Ival <= 0 || (u.Constval.Chars && v.Constval.Chars &&
                                         std::memcmp(u.Constval.Chars, v.Constval.Chars,
                                                     size_t(u.Constval.Ival)) == 0));
      return u.Constval.Ival == v.Constval.Ival;
    // A variable, and the address of one, is its memory, block and offset:
    // two arrays of the same shape differ only there.
    case Ulod:
      return u.I1 == v.I1 && u.Mtype == v.Mtype && u.offset == v.offset && u.Length == v.Length &&
             u.Dtype == v.Dtype;
    case Ulda:
      return u.I1 == v.I1 && u.Mtype == v.Mtype && u.offset == v.offset && u.offset2 == v.offset2 &&
             u.Length == v.Length;
    // The displacement of an indirect load is in I1.
    case Uilod:
      return u.I1 == v.I1 && u.offset == v.offset && u.Length == v.Length && u.Dtype == v.Dtype &&
             uc_identical(s1->mchild, s2->mchild);
    // Element sizes, increments and widths are operands too.
    case Uixa:
    case Uinc:
    case Udec:
    case Ucvtl:
      return u.I1 == v.I1 && uc_identical(s1->lchild, s2->lchild) && uc_identical(s1->mchild, s2->mchild) &&
             uc_identical(s1->rchild, s2->rchild);
    case Uadd:
    case Umpy:
      // Operands may be swapped at each level but not regrouped: (a + b) + c matches c + (b + a),
      // not a + (b + c).
      return (uc_identical(s1->lchild, s2->lchild) && uc_identical(s1->rchild, s2->rchild)) ||
             (uc_identical(s1->lchild, s2->rchild) && uc_identical(s1->rchild, s2->lchild));
    default:
      return uc_identical(s1->lchild, s2->lchild) && uc_identical(s1->mchild, s2->mchild) &&
             uc_identical(s1->rchild, s2->rchild);
  }
}

// Address nodes such as Uidx and Uixa would make fill raise an error, so they are kept and only
// the parts beneath them go to uc_simplify. Results are stored back because simplifying consumes
// the old subtree.
tree_node_ptr uc_simp_subscripts(tree_node_ptr node) {
  if (!node) return node;
  switch (node->ucode.Opc) {
    case Uidx:
      node->lchild = uc_simp_subscripts(node->lchild);
      node->rchild = uc_simp_subscripts(node->rchild);
      return node;
    case Uilod:
      node->mchild = uc_simp_subscripts(node->mchild);
      return node;
    case Uistr:
      node->lchild = uc_simp_subscripts(node->lchild);
      return node;
    case Uixa:
      // lchild is left untouched here; only the right operand is simplified.
      node->rchild = uc_simp_subscripts(node->rchild);
      return node;
    default:
      return uc_simplify(node);
  }
}

void uc_simplify_free() {
  std::free(temp_array);
  temp_array = nullptr;
  // The limit has to fall with the array; the next uc_simplify finds a null pointer and sets both
  // up again.
  next_index = curr_max_index = 0;
}
