// Tree translation: the rewrites of each operator, the register need of
// every expression node, and the walk over a procedure's statements.  The
// procedure bookkeeping (entries, definitions, calls) is in
// translate_proc.cpp.
#include "translate.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "binasm.h"
#include "cse.h"
#include "cse_free.h"
#include "dwpairs.h"
#include "fold.h"
#include "globals.h"
#include "phases.h"
#include "report.h"
#include "sets.h"
#include "translate_internal.h"
#include "wrap.h"

namespace {

constexpr std::string_view kModule = "translate";
constexpr std::string_view msg_sqrt_type = "illegal data type for sqrt instruction";
constexpr std::string_view msg_shared_store = "store with more than one reference";
constexpr std::string_view msg_set_lengths = "set comparison of sets of different lengths";
constexpr std::string_view msg_cvtl_width = "illegal conversion width";
constexpr std::string_view msg_register_offset = "register offset out of range";

constexpr int32_t kMaxInt = 2147483647;
constexpr int32_t kMinInt = -2147483647 - 1;

using opcode_flags = std::array<bool, kUopcodeCount>;

constexpr opcode_flags flags_of(std::initializer_list<Uopcode> opcodes) {
  opcode_flags t{};
  for (Uopcode o : opcodes) t[o] = true;
  return t;
}

// The expression operators that are folded and merged.
constexpr opcode_flags expression_opcs = flags_of({
    Uabs, Uadd, Uand, Uchkh, Uchkl, Uchkn, Ucvt, Ucvtl, Udiv, Uequ, Ugeq, Ugrt, Uior, Uleq, Ules,
    Ulnot, Umax, Umin, Umod, Umpy, Uneg, Uneq, Unot, Urnd, Ushl, Ushr, Usqr, Usub, Uxor, Urem,
    Usqrt, Utyp});

// The operator to use when the operands are exchanged; Unop: they cannot be.
constexpr std::array<Uopcode, kUopcodeCount> make_reverse() {
  std::array<Uopcode, kUopcodeCount> t{};
  for (auto &o : t) o = Unop;
  for (Uopcode o : {Uadd, Uand, Uequ, Uior, Umax, Umin, Umpy, Uneq, Uxor}) t[o] = o;
  t[Ugeq] = Uleq;
  t[Uleq] = Ugeq;
  t[Ugrt] = Ules;
  t[Ules] = Ugrt;
  return t;
}
constexpr std::array<Uopcode, kUopcodeCount> reverse = make_reverse();

bool is_expression(unsigned opc) { return opc < unsigned(kUopcodeCount) && expression_opcs[opc]; }

bool is_checked(const tree_node *n) { return (n->u.Lexlev & 2) != 0; }
bool is_volatile(const tree_node *n) { return (n->u.Lexlev & 1) != 0; }

// ---- register need ----

void one_operand_regs(tree_node *n) {
  uint8_t r = n->op1 != nullptr ? n->op1->regs : 0;
  n->regs = r != 0 ? r : 1;
}

void two_operand_regs(tree_node *n) {
  if (n->op2 == nullptr) {
    one_operand_regs(n);
    return;
  }
  uint8_t a = n->op1 != nullptr ? n->op1->regs : 0, b = n->op2->regs;
  if (a == b)
    n->regs = a == 255 ? a : uint8_t(a + 1);
  else
    n->regs = a > b ? a : b;
}

void leaf_regs(tree_node *n) {
  switch (n->u.Opc) {
    case Ulod:
      n->regs = n->u.Mtype == Rmt ? 0 : 1;
      break;
    case Uldc:
      n->regs = (n->u.Dtype == Qdt || n->u.Dtype == Rdt || n->u.Dtype == Xdt) ? 1 : 0;
      break;
    default:
      break;
  }
}

// ---- small rewrites ----

void translate_op1(tree_node *n) {
  if (n->op1 != nullptr) n->op1 = translate(n->op1);
}
void translate_op2(tree_node *n) {
  if (n->op2 != nullptr) n->op2 = translate(n->op2);
}

// The result is x; n goes.
tree_node *drop_for(tree_node *n, tree_node *x) {
  tree_node *result = dup(x);
  free_tree_and_cse(n);
  return result;
}

// The operand of a conversion that narrows to exactly `bits` bits takes the
// conversion's place (the store narrows by itself).
void strip_conversion(tree_node *&operand, int32_t bits, bool keep_checked) {
  tree_node *c = operand;
  if (c == nullptr || c->u.Opc != Ucvtl || c->u.I1 != bits || c->op1 == nullptr) return;
  if (keep_checked && is_checked(c)) return;
  operand = dup(c->op1);
  free_tree_and_cse(c);
}

// An indirect access whose address is p + c, p being a value kept for
// reuse, takes c into its displacement and keeps p as its address.
void fold_displacement(tree_node *n) {
  if (nooffsetopt) return;
  tree_node *a = n->op1;
  if (a == nullptr || a->u.Opc != Uadd || a->op1 == nullptr || a->op2 == nullptr) return;
  if (!is_constant(a->op2) || !check_loads_exprs(a->op1)) return;
  n->u.offset = wrap_add(n->u.offset, a->op2->u.Constval.Ival);
  n->op1 = dup(a->op1);
  free_tree_and_cse(a);
}

void require_single_reference(const tree_node *n) {
  if (n->ref_count != 1) internal_error(1100, kModule, msg_shared_store);
}

// ---- comparison and remainder rewrites ----

// A comparison against the largest or smallest value of its type has a
// known answer; the node is replaced by it.
// A 64-bit comparison (Idt, Kdt) compares 64-bit values: its extremes are
// those of 64 bits, and its constant stands for its Ival widened by the
// constant's own type (an Idt -1 under a Kdt comparison is the largest
// unsigned value, and no Idt comparison has a 32-bit extreme).
tree_node *bounded_comparison(tree_node *n) {
  tree_node *c = n->op2;
  if (c == nullptr || !is_constant(c)) return nullptr;
  bool wide = n->u.Dtype == Idt || n->u.Dtype == Kdt;
  bool is_signed = n->u.Dtype == Jdt || n->u.Dtype == Idt;
  int64_t v = wide ? constant_value64(c) : c->u.Constval.Ival;
  int64_t top, bottom;
  if (wide) {
    top = is_signed ? INT64_MAX : -1;
    bottom = is_signed ? INT64_MIN : 0;
  } else {
    top = is_signed ? kMaxInt : -1;
    bottom = is_signed ? kMinInt : 0;
  }
  int32_t result;
  switch (n->u.Opc) {
    case Uleq: if (v != top) return nullptr; result = 1; break;
    case Ugrt: if (v != top) return nullptr; result = 0; break;
    case Ugeq: if (v != bottom) return nullptr; result = 1; break;
    case Ules: if (v != bottom) return nullptr; result = 0; break;
    default: return nullptr;
  }
  return drop_for(n, ivalue(Ldt, result));
}

// x mod 2^k is x and (2^k - 1), for every type: the remainder takes the
// divisor's sign, and a positive divisor leaves the low bits.  2^31 reads
// as a negative divisor in Jdt, where the mask would be wrong.
void mod_by_power_of_two(tree_node *n) {
  tree_node *c = n->op2;
  if (c == nullptr || !is_constant(c) || n->ref_count != 1 || olevel == 0) return;
  uint32_t v = uint32_t(c->u.Constval.Ival);
  if (v == 0 || (v & (v - 1)) != 0) return;
  if (v == 0x80000000u && n->u.Dtype == Jdt) return;
  // A 64-bit divisor is the Ival widened by the constant's own type: an
  // Idt 2^31 is -2^31, no power of two.
  if ((n->u.Dtype == Idt || n->u.Dtype == Kdt) && uint64_t(constant_value64(c)) != v) return;
  c->u.Constval.Ival = int32_t(v - 1);
  n->u.Opc = Uand;
}

// (x mod c) = 0 holds exactly when the truncating remainder is 0, which
// is the cheaper instruction.
void remainder_test(tree_node *n) {
  if (olevel == 0) return;
  auto is_zero_constant = [](const tree_node *x) {
    return x != nullptr && is_constant(x) && x->u.Constval.Ival == 0;
  };
  auto is_private_mod = [](const tree_node *x) {
    return x != nullptr && x->u.Opc == Umod && x->ref_count == 1;
  };
  if (is_private_mod(n->op1) && is_zero_constant(n->op2))
    n->op1->u.Opc = Urem;
  else if (is_private_mod(n->op2) && is_zero_constant(n->op1))
    n->op2->u.Opc = Urem;
}

// ---- the cases ----

// What a case leaves: the node standing in n's place, and whether the
// common tail (folding and merging) still applies to it.
struct Outcome {
  tree_node *node;
  bool done;
};

Outcome binary_operator(tree_node *n) {
  unsigned opc = n->u.Opc;
  if ((opc == Uequ || opc == Uneq) && n->u.Dtype == Sdt) {
    // Large sets are compared word by word: both must have every word.
    if (n->op1 != nullptr && n->op2 != nullptr && n->op1->u.Length >= 5 &&
        n->op1->u.Length != n->op2->u.Length)
      internal_error(1120, kModule, msg_set_lengths);
    lower_set_compare(n);
  }
  translate_op1(n);
  if (opc == Ucg1) {
    ++no_cse_flag;
    translate_op2(n);
    --no_cse_flag;
  } else {
    translate_op2(n);
  }
  // The machine shifts by the amount's low five bits (six for a 64-bit
  // value, whose shifts by 32 or more are real).
  if ((opc == Ushl || opc == Ushr) && n->op2 != nullptr && n->op2->u.Opc == Uldc &&
      n->op2->u.Constval.Ival > shift_count_mask(n->u.Dtype))
    n->op2->u.Constval.Ival &= shift_count_mask(n->u.Dtype);
  two_operand_regs(n);

  switch (opc) {
    case Uleq: case Ugrt: case Ugeq: case Ules:
      if (tree_node *k = bounded_comparison(n)) return {k, false};
      break;
    case Umod:
      mod_by_power_of_two(n);
      break;
    case Uequ: case Uneq:
      remainder_test(n);
      break;
    default:
      break;
  }
  return {n, false};
}

Outcome add(tree_node *n) {
  translate_op1(n);
  translate_op2(n);
  tree_node *a = n->op1, *b = n->op2;
  if (a != nullptr && b != nullptr) {
    if (a->u.Opc == Ulda) {
      swap_tree(n->op1, n->op2);
    } else if (a->u.Opc == Uneg && a->op1 != nullptr) {
      // (-x) + b is b - x.
      n->op1 = dup(a->op1);
      free_tree_and_cse(a);
      swap_tree(n->op1, n->op2);
      n->u.Opc = Usub;
    } else if (b->u.Opc == Uneg && b->op1 != nullptr) {
      n->op2 = dup(b->op1);
      free_tree_and_cse(b);
      n->u.Opc = Usub;
    } else if (a->u.Opc == Uadd && a->ref_count == 1 && a->op2 != nullptr &&
               a->op2->u.Opc == Ulda) {
      // (x + a) + y becomes (x + y) + a: the address stays outermost.
      swap_tree(n->op2, a->op2);
    } else if (b->u.Opc == Uadd && b->ref_count == 1 && b->op2 != nullptr &&
               b->op2->u.Opc == Ulda) {
      // x + (y + a) becomes (y + x) + a.
      swap_tree(n->op1, b->op2);
      swap_tree(n->op1, n->op2);
    }
  }
  two_operand_regs(n);
  return {n, false};
}

Outcome store(tree_node *n) {
  require_single_reference(n);
  if (n->u.Dtype == Sdt && n->u.Length >= 5) lower_set_store(n);
  if (n->u.Opc == Ustr && !(n->u.Mtype == Pmt && n->u.I1 == 0)) check_reg(n);
  bool was_conversion = n->op1 != nullptr && n->op1->u.Opc == Ucvtl;
  if (n->u.Length > 0 && n->u.Length < 5 && n->u.Mtype != Rmt) strip_conversion(n->op1, n->u.Length * 8, true);
  translate_op1(n);
  if (source_language == 3 && n->u.Length > 0 && n->u.Length < 4 && n->u.Mtype == Rmt && !was_conversion &&
      n->op1 != nullptr) {
    tree_node *c = build_1op(Ucvtl, n->op1);
    c->u.Dtype = n->u.Dtype;
    c->u.I1 = n->u.Length * 8;
    c->u.Lexlev = 0;
    n->op1 = translate_cvtl(c);
  }
  if (n->u.Opc == Ustr) {
    add_store(n);
    // An indirect load may read what was just stored.
    for (int32_t i = 0; i < expr_count; ++i) {
      tree_node *e = exprs[i];
      if (e != nullptr && (e->u.Opc == Uilod || e->u.Opc == Uistr)) exprs[i] = nullptr;
    }
  }
  return {n, false};
}

Outcome indirect_store(tree_node *n) {
  require_single_reference(n);
  if (n->u.Dtype == Sdt && n->u.Length >= 5) lower_set_store(n);
  // A checked conversion keeps its check: only a plain one is dropped.
  if (n->u.Length > 0 && n->u.Length < 5) strip_conversion(n->op2, n->u.Length * 8, true);
  translate_op1(n);
  translate_op2(n);
  fold_displacement(n);
  if (n->u.Opc == Uisst) {
    add_store(n);
  } else {
    // The store may write any location the load table follows.
    load_count = 0;
    exprs[0] = n;
    expr_count = 1;
    bb_size = 0;
  }
  return {n, false};
}

// Outcome of a case that replaced n by r: translation goes on with r as if
// it had been reached first, unless r was translated before.
enum class Next { again, finish };

Outcome ucvtl(tree_node *&n, Next &next) {
  next = Next::finish;
  if (is_checked(n)) {
    translate_op1(n);
    return {n, false};
  }
  tree_node *x = n->op1;
  if (x == nullptr) return {n, false};
  if (is_constant(x)) return {fold(n), false};
  if (x->u.Opc == Ucvtl && x->u.I1 >= n->u.I1) {
    if (is_checked(x)) {
      // The inner check stays.  It makes this conversion redundant only
      // when both keep the same bits the same way; a narrower or
      // differently extended result still needs this one.
      n->op1 = translate(x);
      if (x->u.I1 == n->u.I1 && x->u.Dtype == n->u.Dtype) return {drop_for(n, n->op1), false};
    } else if (x->op1 != nullptr) {
      // The inner conversion keeps at least the bits this one keeps.
      n->op1 = dup(x->op1);
      free_tree_and_cse(x);
    }
  } else if (x->u.Opc == Ucvtl) {
    if (x->u.Dtype == n->u.Dtype || x->u.Dtype != Jdt) {
      // The narrower value already fits the wider width.
      tree_node *t = translate(x);
      n->op1 = t;
      if (t->u.Opc == Ucvtl) one_operand_regs(t);
      return {drop_for(n, t), false};
    }
  }
  tree_node *r = translate_cvtl(n);
  if (r == n) return {n, false};
  if (r->visited) return {translate(r), true};
  n = r;
  next = Next::again;
  return {n, false};
}

Outcome dispatch(tree_node *n) {
  for (;;) {
    switch (n->u.Opc) {
      case Uabs: case Ucvt: case Ulnot: case Uneg: case Unot: case Upmov: case Urnd:
      case Usqr: case Usqrt: case Umpmv: case Utyp:
        translate_op1(n);
        if (n->u.Opc == Usqr) {
          n->u.Opc = Umpy;
          if (n->op1 != nullptr) n->op2 = dup(n->op1);
        } else if (n->u.Opc == Usqrt && n->u.Dtype != Qdt && n->u.Dtype != Rdt) {
          internal_error(769, kModule, msg_sqrt_type);
        }
        one_operand_regs(n);
        return {n, false};

      case Uand: case Udiv: case Uequ: case Ugeq: case Ugrt: case Uior: case Uleq: case Ules:
      case Umax: case Umin: case Umod: case Umpy: case Uneq: case Ushl: case Ushr: case Usub:
      case Uxor: case Urem: case Ucg1:
        return binary_operator(n);

      case Uadd:
        return add(n);

      case Uodd:
        translate_op1(n);
        n->u.Opc = Uand;
        n->op2 = ivalue(Ldt, 1);
        two_operand_regs(n);
        return {n, false};

      case Uilda:
        translate_op1(n);
        n->op2 = ivalue(Jdt, n->u.offset);
        n->u.Opc = Uadd;
        n->u.Lexlev = 0;
        two_operand_regs(n);
        return {n, false};

      case Ulda:
        return {cse(n), true};

      case Uldc:
        if (n->u.Dtype == Sdt) lower_set_const(n);
        leaf_regs(n);
        return {n, false};

      case Ulod:
        check_reg(n);
        leaf_regs(n);
        return {load_cse(n), true};

      case Uilod: case Uisld:
        translate_op1(n);
        fold_displacement(n);
        one_operand_regs(n);
        if (n->u.Opc == Uisld) return {load_cse(n), true};
        return {cse(n), true};

      case Ustr: case Upar:
        return store(n);

      case Uisst: case Uistr:
        return indirect_store(n);

      case Umov: case Uiequ: case Uigeq: case Uigrt: case Uileq: case Uiles: case Uineq:
        translate_op1(n);
        translate_op2(n);
        clear_reuse_tables();
        return {n, false};

      case Ucvtl: {
        Next next;
        Outcome o = ucvtl(n, next);
        if (next == Next::again) {
          n->visited = true;
          continue;
        }
        return o;
      }

      case Uchkh: case Uchkl:
        translate_op1(n);
        if (n->op1 != nullptr && !need_check_hl(n)) return {drop_for(n, n->op1), false};
        one_operand_regs(n);
        return {n, false};

      case Uchkn:
        translate_op1(n);
        if (n->op1 != nullptr && is_constant(n->op1) && n->op1->u.Constval.Ival != 0)
          return {drop_for(n, n->op1), false};
        one_operand_regs(n);
        return {n, false};

      case Uchkt:
        translate_op1(n);
        if (n->op1 != nullptr && is_constant(n->op1) && n->op1->u.Constval.Ival != 0)
          delete_statement(n);
        return {n, false};

      case Ufjp: case Utjp:
        translate_op1(n);
        if (n->op1 != nullptr && is_constant(n->op1)) {
          bool nonzero = n->op1->u.Constval.Ival != 0;
          if ((n->u.Opc == Utjp) == nonzero) {
            n->u.Opc = Uujp;
            free_tree(n->op1);
            n->op1 = nullptr;
          } else {
            delete_statement(n);
            return {n, true};
          }
        }
        return {n, false};

      case Uijp:
        translate_op1(n);
        if (n->op1 != nullptr && n->op1->u.Opc == Ucg2) {
          tree_node *label_variable = n->op1;
          n->u.Opc = Uujp;
          n->op2 = label_variable->op1;
          free_tree_and_cse(label_variable);
          n->op1 = nullptr;
        }
        return {n, false};

      case Ucg2:
        if (n->op1 != nullptr) n->op1->u.Lexlev |= 4;
        return {n, false};

      case Uxjp: case Uaos:
        translate_op1(n);
        return {n, false};

      case Uent: case Uoptn: case Udef: case Uvreg: case Umst: case Ucup: case Uicuf: case Ucia:
      case Ulab: case Uaent: case Uloc: case Uldsp: case Uldap: case Ustsp:
        procedure_bookkeeping(n);
        return {n, false};

      case Uadj: case Uuni: case Uint: case Udif: case Usgs: case Umus: case Uinn:
        // Rewritten in place into word operations, then translated as such.
      {
        unsigned before = n->u.Opc;
        if (lower_set_op(n) && n->u.Opc != before) continue;
        return {n, false};
      }

      default:
        return {n, false};
    }
  }
}

// Folding of constant operands, then merging with an equal expression.
tree_node *finish(tree_node *n) {
  unsigned opc = n->u.Opc;
  if (!is_expression(opc)) return n;
  bool c1 = n->op1 != nullptr && is_constant(n->op1);
  bool c2 = n->op2 != nullptr && is_constant(n->op2);
  if (c1 && (n->op2 == nullptr || c2)) return fold(n);
  tree_node *r = n;
  if (c1) {
    if (reverse[opc] != Unop) {
      swap_tree(n->op1, n->op2);
      n->u.Opc = reverse[opc];
    }
    if (fold1(r)) return r;
  } else if (c2) {
    if (fold1(r)) return r;
  }
  return cse(n);
}

}  // namespace

tree_node *translate(tree_node *n) {
  if (n->visited) {
    if (is_expression(n->u.Opc)) return cse(n);
    if (n->u.Opc == Ulod || n->u.Opc == Uisld) return load_cse(n);
    return n;
  }
  n->visited = true;
  Outcome o = dispatch(n);
  return o.done ? o.node : finish(o.node);
}

tree_node *translate_tree(tree_node *list) {
  begin_translation(list);
  begin_set_lowering();
  for (tree_node *s = list; s != nullptr;) s = translate(s)->next;
  if (calls == 0) pseudo_leaf = true;
  return list;
}

// The constant is compared with the bound as the check itself compares at
// run time: signed for Jdt and Idt, unsigned otherwise, and in 64 bits
// (the constant widened by its own type) so that a value the check would
// trap on never loses its check.
bool need_check_hl(const tree_node *n) {
  if (n->u.Dtype == Sdt) return false;
  if (n->op1 == nullptr || !is_constant(n->op1)) return true;
  int64_t c = constant_value64(n->op1);
  int64_t bound = widen_constant(n->u.Dtype, n->u.I1);
  bool is_signed = n->u.Dtype == Jdt || n->u.Dtype == Idt;
  bool wide = n->u.Dtype == Idt || n->u.Dtype == Kdt;
  if (!wide) {
    // A 32-bit check looks at the low word only.
    c = widen_constant(n->u.Dtype, int32_t(uint32_t(uint64_t(c))));
  }
  if (is_signed) return n->u.Opc == Uchkh ? bound < c : c < bound;
  return n->u.Opc == Uchkh ? uint64_t(bound) < uint64_t(c) : uint64_t(c) < uint64_t(bound);
}

unsigned ureg(const Bcrec &u) {
  if (u.Mtype != Rmt) return xnoreg;
  if (u.offset < 0 || u.offset >= int32_t(4 * xnoreg)) internal_error(1140, kModule, msg_register_offset);
  return unsigned(u.offset) / 4;
}

tree_node *translate_cvtl(tree_node *n) {
  tree_node *x = n->op1;
  if (x == nullptr) return n;
  if (is_constant(x)) return fold(n);
  int32_t w = n->u.I1;
  Datatype t = n->u.Dtype;
  if (w < 1) internal_error(1130, kModule, msg_cvtl_width);

  x = dup(x);
  n->visited = false;
  free_tree_and_cse(n);
  if (w >= 64) return x;

  bool memory = (x->u.Opc == Ulod && !is_reg(x)) || x->u.Opc == Uilod || x->u.Opc == Uisld;
  if (memory) {
    int64_t bits = int64_t(x->u.Length) * 8;
    if (bits < w) {
      // A narrower load is already extended to the full register.
      if (x->u.Dtype != Jdt || t == Jdt || (t == Idt && isa >= 2)) return x;
    } else if (bits == w && t == x->u.Dtype) {
      return x;
    } else if (!is_volatile(x) && x->ref_count < 2 && w % 8 == 0 &&
               (w == 8 || w == 16 || w == 32 || w == 64)) {
      // Load only the bytes that are kept.
      tree_node *y = build_u(x->u);
      if ((x->u.Opc == Uilod || x->u.Opc == Uisld) && x->op1 != nullptr) {
        tree_node *a = x->op1;
        y->op1 = a->u.Opc == Ulod && a->u.Mtype == Rmt ? build_u(a->u) : dup(a);
      }
      int32_t old_length = x->u.Length;
      free_tree_and_cse(x);
      if (!lsb_first) y->u.offset = wrap_add(y->u.offset, old_length - w / 8);
      y->u.Length = w / 8;
      y->u.Dtype = t;
      return y;
    }
  }

  // 64-bit values shift as a whole: their conversions keep w of 64 bits.
  bool wide = t == Idt || t == Kdt;
  if (!wide && w > 32) return x;
  if (t == Jdt || t == Idt || (t == Kdt && w > 32)) {
    int32_t amount = (wide ? 64 : 32) - w;
    tree_node *left = build_2op(Ushl, x, ivalue(Ldt, amount));
    left->u.Dtype = t;
    tree_node *right = build_2op(Ushr, left, ivalue(Ldt, amount));
    right->u.Dtype = t;
    return right;
  }
  uint32_t mask = w >= 32 ? 0xffffffffu : (uint32_t(1) << w) - 1;
  tree_node *masked = build_2op(Uand, x, ivalue(Ldt, int32_t(mask)));
  masked->u.Dtype = t;
  return masked;
}
