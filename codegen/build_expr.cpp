// Tree building, the expression operators: the operand stack with its
// pending constants, constant folding into address arithmetic and
// displacements, conversions between equivalent types, trap comparisons.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "build_int.h"
#include "dwpairs.h"
#include "fold.h"
#include "globals.h"
#include "wrap.h"

namespace build {

stack_entry stack[build_stack_size + 1];
int32_t depth;

void need(int32_t n) {
  if (depth < n) internal_error(pos_underflow, kModule, msg_underflow);
}

void empty_stack() {
  if (depth != 0) internal_error(pos_not_empty, kModule, msg_not_empty);
}

void push(tree_node *tree, int32_t constant, uint8_t flags) {
  if (depth >= build_stack_size) internal_error(pos_overflow, kModule, msg_overflow);
  stack[++depth] = stack_entry{tree, constant, flags, tree != nullptr ? 1u : 0u};
}

void set_tree(stack_entry &e, tree_node *tree, uint32_t height) {
  if (height > build_max_height) internal_error(pos_too_deep, kModule, msg_too_deep);
  e.tree = tree;
  e.height = height;
}

void pop(int32_t n) {
  need(n);
  depth -= n;
}

namespace {

// Materialises the top, then the entry below, and makes the operator of
// the two; the result takes the lower entry with the constant and flags
// given.
void general(const Bcrec &u, int32_t result, uint8_t flags) {
  stack_entry &r = top();
  stack_entry &l = second();
  force_add(r);
  force_add(l);
  set_tree(l, build_u2(u, l.tree, r.tree), std::max(l.height, r.height) + 1);
  l.constant = result;
  l.flags = flags;
  pop();
}

// An operation that must trap on overflow folds nothing into operands of
// another type or with other pending checks: those are materialised.
void materialise_mismatched(const Bcrec &u, int32_t count) {
  bool mismatch = false;
  for (int32_t k = depth - count + 1; k <= depth; ++k) {
    const stack_entry &e = stack[k];
    if ((e.tree != nullptr && e.tree->u.Dtype != u.Dtype) || e.flags != u.Lexlev) mismatch = true;
  }
  if (!mismatch) return;
  for (int32_t k = depth - count + 1; k <= depth; ++k) force_add(stack[k]);
}

Uopcode reversed(unsigned opc) {
  switch (opc) {
    case Ugeq: return Uleq;
    case Uleq: return Ugeq;
    case Ugrt: return Ules;
    default: return Ugrt;  // Ules
  }
}

void add_sub(Bcrec &u, bool checked) {
  stack_entry &r = top();
  stack_entry &l = second();
  bool sub = u.Opc == Usub;
  int32_t result;
  uint8_t flags;
  bool overflows = checked && (sub ? sub_overflow(u.Dtype, l.constant, r.constant)
                                   : add_overflow(u.Dtype, l.constant, r.constant));
  if (overflows) {
    // The constants would overflow here: the right one goes into the tree
    // so that the check happens at run time.
    force_add(r);
    result = l.constant;
    flags = l.flags;
  } else {
    result = sub ? wrap_sub(l.constant, r.constant) : wrap_add(l.constant, r.constant);
    flags = uint8_t(l.flags | r.flags | u.Lexlev);
  }
  if (r.tree == nullptr) {
    l.constant = result;
    l.flags = uint8_t(l.flags | u.Lexlev);
    pop();
    return;
  }
  if (l.tree == nullptr) {
    set_tree(l, r.tree, r.height);
    if (sub) {
      tree_node *neg = build_1op(Uneg, r.tree);
      neg->u.Lexlev = r.tree->u.Lexlev;
      set_tree(l, neg, r.height + 1);
    }
    l.constant = result;
    l.flags = uint8_t(r.flags | u.Lexlev);
    pop();
    return;
  }
  // Both constants are in the result now.
  l.constant = 0;
  r.constant = 0;
  general(u, result, flags);
}

void multiply(const Bcrec &u, bool checked) {
  stack_entry &r = top();
  stack_entry &l = second();
  if (checked) {
    general(u, 0, 0);
    return;
  }
  if (l.tree == nullptr && r.tree == nullptr) {
    l = stack_entry{nullptr, wrap_mul(l.constant, r.constant), 0, 0};
    pop();
    return;
  }
  int32_t result = 0;
  if (r.tree == nullptr) {  // (T1 + c1) * c = T1 * c + c1 * c
    result = wrap_mul(l.constant, r.constant);
    l.constant = 0;
    l.flags = 0;
  } else if (l.tree == nullptr) {  // c1 * (T + c) = c1 * T + c1 * c
    result = wrap_mul(l.constant, r.constant);
    r.constant = 0;
    r.flags = 0;
  }
  general(u, result, 0);
}

void index_address(Bcrec &u) {
  stack_entry &r = top();
  stack_entry &l = second();
  int32_t result = wrap_add(l.constant, wrap_mul(r.constant, u.I1));
  if (r.tree == nullptr) {
    l.constant = result;
    pop();
    return;
  }
  l.constant = 0;
  l.flags = 0;
  r.constant = 0;
  r.flags = 0;
  if (u.I1 != 1) {
    tree_node *scaled = build_2op(Umpy, r.tree, ivalue(Ldt, u.I1));
    scaled->u.Lexlev = u.Lexlev;
    set_tree(r, scaled, r.height + 1);
  }
  u.Opc = Uadd;
  general(u, result, 0);
}

void equality(const Bcrec &u) {
  stack_entry &r = top();
  stack_entry &l = second();
  int32_t m;
  if (r.tree == nullptr)
    m = l.constant;
  else if (l.tree == nullptr)
    m = r.constant;
  else
    m = l.constant < r.constant ? l.constant : r.constant;
  l.constant = wrap_sub(l.constant, m);
  r.constant = wrap_sub(r.constant, m);
  general(u, 0, 0);
}

void ordering(Bcrec &u) {
  stack_entry &r = top();
  stack_entry &l = second();
  if (l.constant != 0 && r.constant == 0) {
    stack_entry t = l;
    l = r;
    r = t;
    u.Opc = reversed(u.Opc);
  }
  if (u.Dtype == Jdt) {
    // x < y + 1 is x <= y; x >= y + 1 is x > y; and the same with - 1.
    if (r.constant == 1 && (u.Opc == Ules || u.Opc == Ugeq)) {
      u.Opc = u.Opc == Ules ? Uleq : Ugrt;
      r.constant = 0;
    } else if (r.constant == -1 && (u.Opc == Uleq || u.Opc == Ugrt)) {
      u.Opc = u.Opc == Uleq ? Ules : Ugeq;
      r.constant = 0;
    }
  }
  general(u, 0, 0);
}

void modulo(const Bcrec &u) {
  stack_entry &r = top();
  stack_entry &l = second();
  int32_t c = r.constant;
  // The left operand's pending constant only counts modulo c, but the add
  // that materialises it wraps at the register width: trading the constant
  // for another of its class keeps the result only when that width is a
  // multiple of |c|, so c must be a power of two.
  // The divisor is c as the operation's own type reads it: an unsigned
  // modulo by -2 divides by 0xfffffffe, which is no power of two.
  if (r.tree == nullptr && l.tree != nullptr && l.tree->u.Dtype != Ldt) {
    if (u.Dtype == Jdt) {
      uint32_t magnitude = c < 0 ? 0u - uint32_t(c) : uint32_t(c);
      bool power_of_two = magnitude != 0 && (magnitude & (magnitude - 1)) == 0;
      if (power_of_two) {
        int32_t rem = c == -1 ? 0 : l.constant % c;
        if (rem != 0 && (rem >= 0) != (c >= 0)) rem = wrap_add(rem, c);
        l.constant = rem;
      }
    } else if (u.Dtype == Ldt) {
      uint32_t m = uint32_t(c);
      if (m != 0 && (m & (m - 1)) == 0) l.constant = int32_t(uint32_t(l.constant) % m);
    }
  }
  general(u, 0, 0);
}

void shift(const Bcrec &u) {
  top().constant &= shift_count_mask(u.Dtype);
  general(u, 0, 0);
}

// Whether a conversion from `from` to `to` changes nothing, by the table of
// the instruction set and the overflow check.  Each row is a set of type
// bits; a type without a row has no similar type.
constexpr uint32_t bit(Datatype t) { return uint32_t(1) << t; }

constexpr uint32_t kAddressLike =
    bit(Adt) | bit(Fdt) | bit(Hdt) | bit(Jdt) | bit(Ldt) | bit(Gdt) | bit(Ndt);
constexpr uint32_t kAddressLikeChecked = kAddressLike & ~bit(Jdt);

struct similar_row {
  uint32_t cols[4];  // arch 0, arch 0 checked, arch 1, arch 1 checked
};

constexpr similar_row similar_for(Datatype from) {
  switch (from) {
    case Adt: case Fdt: case Hdt: case Gdt: case Ndt:
      return {{kAddressLike, kAddressLikeChecked, kAddressLike, kAddressLikeChecked}};
    case Jdt:
      return {{kAddressLike, bit(Jdt), kAddressLike | bit(Idt) | bit(Kdt), bit(Jdt)}};
    case Ldt:
      return {{kAddressLike, kAddressLikeChecked, kAddressLike | bit(Idt) | bit(Kdt),
               kAddressLikeChecked}};
    case Qdt: case Rdt: case Xdt:
      return {{bit(from), bit(from), bit(from), bit(from)}};
    case Idt:
      return {{bit(Idt) | bit(Kdt), bit(Idt), bit(Jdt) | bit(Ldt) | bit(Idt) | bit(Kdt),
               bit(Jdt) | bit(Ldt) | bit(Idt)}};
    case Kdt:
      return {{bit(Idt) | bit(Kdt), bit(Kdt), bit(Jdt) | bit(Ldt) | bit(Idt) | bit(Kdt),
               bit(Ldt) | bit(Kdt)}};
    default:
      return {{0, 0, 0, 0}};
  }
}

constexpr auto kSimilar = [] {
  struct table {
    similar_row rows[kDatatypeCount];
  } t{};
  for (int d = 0; d < kDatatypeCount; ++d) t.rows[d] = similar_for(Datatype(d));
  return t;
}();

bool similar(unsigned from, unsigned to, bool checked) {
  if (from >= unsigned(kDatatypeCount) || to >= unsigned(kDatatypeCount)) return false;
  int col = (opcode_arch == 1 ? 2 : 0) + (checked ? 1 : 0);
  return (kSimilar.rows[from].cols[col] & bit(Datatype(to))) != 0;
}

Uopcode must_hold(unsigned trap) {
  switch (trap) {
    case Utpeq: return Uneq;
    case Utpne: return Uequ;
    case Utplt: return Ugeq;
    case Utpgt: return Uleq;
    case Utple: return Ugrt;
    default: return Ules;  // Utpge
  }
}

}  // namespace

bool is_binary(unsigned opc) {
  switch (opc) {
    case Uadd: case Uand: case Udif: case Udiv: case Uequ: case Ugeq: case Ugrt: case Uiequ:
    case Uigeq: case Uigrt: case Uileq: case Uiles: case Uineq: case Uinn: case Uint: case Uior:
    case Uixa: case Ubsub: case Uleq: case Ules: case Umax: case Umin: case Umod: case Umpy:
    case Umus: case Uneq: case Ushl: case Ushr: case Usub: case Uuni: case Uxor: case Urem:
      return true;
    default:
      return false;
  }
}

void fold_binary(Bcrec &u) {
  need(2);
  bool checked = (u.Lexlev & 2) != 0;
  if (checked) materialise_mismatched(u, 2);
  if (u.Opc == Ubsub) u.Opc = Usub;
  switch (u.Opc) {
    case Uadd: case Usub: add_sub(u, checked); break;
    case Umpy: multiply(u, checked); break;
    case Uixa: index_address(u); break;
    case Uequ: case Uneq: equality(u); break;
    case Ugeq: case Ugrt: case Uleq: case Ules: ordering(u); break;
    case Umod: modulo(u); break;
    case Ushl: case Ushr: shift(u); break;
    default: general(u, 0, 0); break;
  }
}

// t + b * a over the three top entries a (deepest), b, t (top).
void fold_idx(const Bcrec &u) {
  need(3);
  materialise_mismatched(u, 3);
  stack_entry &t = stack[depth];
  stack_entry &b = stack[depth - 1];
  stack_entry &a = stack[depth - 2];
  int32_t result = t.constant;
  tree_node *product = nullptr;
  uint32_t product_height = 0;
  if (a.tree == nullptr && b.tree == nullptr) {
    result = wrap_add(result, wrap_mul(b.constant, a.constant));
  } else if (a.tree == nullptr || b.tree == nullptr) {
    // (Tb + cb) * ca = Tb * ca + cb * ca, and the same the other way.
    result = wrap_add(result, wrap_mul(b.constant, a.constant));
    if (a.tree == nullptr) {
      b.constant = 0;
      b.flags = 0;
    } else {
      a.constant = 0;
      a.flags = 0;
    }
  }
  if (a.tree != nullptr || b.tree != nullptr) {
    force_add(b);
    force_add(a);
    product = build_2op(Umpy, b.tree, a.tree);
    product_height = std::max(a.height, b.height) + 1;
  }
  tree_node *tree = t.tree;
  uint32_t height = t.height;
  if (product != nullptr && tree != nullptr) {
    tree = build_2op(Uadd, tree, product);
    height = std::max(height, product_height) + 1;
  } else if (product != nullptr) {
    tree = product;
    height = product_height;
  }
  set_tree(a, tree, height);
  a.constant = result;
  a.flags = 0;
  pop(2);
}

void unary(const Bcrec &u) {
  need(1);
  stack_entry &e = top();
  force_add(e);
  set_tree(e, build_u1(u, e.tree), e.height + 1);
}

void negate(const Bcrec &u) {
  need(1);
  stack_entry &e = top();
  if ((u.Lexlev & 2) != 0 && e.constant == std::numeric_limits<int32_t>::min()) force_add(e);
  e.constant = wrap_sub(0, e.constant);
  if (e.tree != nullptr) set_tree(e, build_u1(u, e.tree), e.height + 1);
}

void inc_dec(const Bcrec &u) {
  need(1);
  stack_entry &e = top();
  bool inc = u.Opc == Uinc;
  if ((u.Lexlev & 2) != 0 &&
      (inc ? add_overflow(u.Dtype, e.constant, u.I1) : sub_overflow(u.Dtype, e.constant, u.I1)))
    force_add(e);
  e.constant = inc ? wrap_add(e.constant, u.I1) : wrap_sub(e.constant, u.I1);
  e.flags = uint8_t(e.flags | u.Lexlev);
}

// Uisld (displacement in offset) and Uilod (displacement in I1, the folded
// one written to offset).  A constant address keeps its low 16 bits, read
// as a signed number, in the displacement.
void indirect_load(Bcrec &u) {
  need(1);
  stack_entry &a = top();
  if (nooffsetopt) force_add(a);
  int32_t disp = u.Opc == Uisld ? u.offset : u.I1;
  if (a.tree == nullptr) {
    int32_t s = wrap_add(a.constant, disp);
    int32_t low = int16_t(uint16_t(uint32_t(s) & 0xFFFF));
    set_tree(a, ivalue(Adt, wrap_sub(s, low)), 1);
    disp = low;
  } else {
    disp = wrap_add(disp, a.constant);
  }
  u.offset = disp;
  set_tree(a, build_u1(u, a.tree), a.height + 1);
  a.constant = 0;
  a.flags = 0;
}

void duplicate() {
  need(1);
  stack_entry e = top();
  if (e.tree == nullptr) {
    push(nullptr, e.constant, 0);
    return;
  }
  force_add(top());
  uint32_t height = top().height;
  push(dup(top().tree));
  top().height = height;
}

void swap_top() {
  need(2);
  stack_entry t = top();
  top() = second();
  second() = t;
}

void pop_value(const Bcrec &) {
  need(1);
  stack_entry &e = top();
  if (side_effect(e.tree)) {
    force_add(e);
    const tree_node *t = e.tree;
    append_list(register_store(e.tree, t->u.Dtype, t->u.Length, 0, t->u.I1));
  }
  pop();
}

void convert(const Bcrec &u) {
  need(1);
  if (similar(u.Dtype2, u.Dtype, (u.Lexlev & 2) != 0)) return;
  unary(u);
}

void trap_compare(const Bcrec &u) {
  need(2);
  stack_entry &r = top();
  stack_entry &l = second();
  force_add(r);
  force_add(l);
  tree_node *node = build_u2(u, l.tree, r.tree);
  pop(2);
  if (u.Dtype == Qdt || u.Dtype == Rdt || u.Dtype == Xdt) {
    append_list(node);
    return;
  }
  node->u.Opc = must_hold(u.Opc);
  tree_node *check = build_1op(Uchkt, node);
  check->u.I1 = u.I1;
  append_list(check);
}

tree_node *register_store(tree_node *value, Datatype dtype, int32_t length, int32_t offset,
                          int32_t block) {
  tree_node *s = build_1op(Ustr, value);
  s->u.Mtype = Rmt;
  s->u.Dtype = dtype;
  s->u.Length = length;
  s->u.offset = offset;
  s->u.I1 = block;
  s->u.Lexlev = 0;
  return s;
}

}  // namespace build

void force_add(stack_entry &e) {
  if (e.tree == nullptr) {
    build::set_tree(e, ivalue(Jdt, e.constant), 1);
  } else if (e.constant != 0) {
    build::set_tree(e, build_2op(Uadd, e.tree, ivalue(Jdt, e.constant)), e.height + 1);
    e.tree->u.Lexlev = e.flags;
  }
  e.constant = 0;
  e.flags = 0;
}

namespace {

// A node seen before is known to have no side effect, or the walk would have
// ended there.
Search walk_side_effect(const tree_node *t, GraphWalk &walk) {
  // Long chains of first operands (a + b + c ..., or unary operators) cost
  // no program stack: the first operand is followed by the loop, the second
  // by recursion, whose depth the operand stack bounds.
  while (t != nullptr) {
    switch (walk.enter(t)) {
      case GraphWalk::kSeen: return Search::no;
      case GraphWalk::kOverBudget: return Search::too_long;
      case GraphWalk::kVisit: break;
    }
    switch (t->u.Opc) {
      case Uilod: case Uistr: case Ulod: case Umov: case Ustr:
        if ((t->u.Lexlev & 1) != 0) return Search::yes;
        break;
      default:
        break;
    }
    if (t->op2 != nullptr && op2_is_operand(t->u.Opc)) {
      const Search second = walk_side_effect(t->op2, walk);
      if (second != Search::no) return second;
    }
    t = t->op1 != nullptr && op1_is_operand(t->u.Opc) ? t->op1 : nullptr;
  }
  return Search::no;
}

}  // namespace

bool side_effect(const tree_node *t) {
  // Duplicated values share their trees: past a few thousand visits the
  // walk remembers nodes and visits each once.
  return search_graph(4096, [t](GraphWalk &walk) { return walk_side_effect(t, walk); });
}
