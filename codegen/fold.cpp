// Constant folding.  Every value is computed on unsigned 32-bit words (or
// in 64 bits where a quotient needs it), so wrap-around is exact and no
// operation of the host overflows.
#include "fold.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "cse_free.h"
#include "report.h"

namespace {

constexpr std::string_view kModule = "fold";
constexpr std::string_view msg_divide_by_zero = "divide by zero";

constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();

bool is_signed(unsigned dtype) { return dtype == Jdt; }
bool compares_signed(unsigned dtype) { return dtype == Jdt || dtype == Idt; }

int32_t wrap(uint32_t v) { return int32_t(v); }

// The node becomes the constant r: the node and its operands lose their
// visited marks and the node is released.
tree_node *folded(tree_node *n, int32_t r, Datatype type) {
  tree_node *result = ivalue(type, r);
  n->visited = false;
  if (n->op1 != nullptr) n->op1->visited = false;
  if (n->op2 != nullptr) n->op2->visited = false;
  free_tree(n);
  return result;
}

tree_node *folded(tree_node *n, int32_t r) { return folded(n, r, Datatype(n->u.Dtype)); }

bool is_binary(unsigned opc) {
  switch (opc) {
    case Uadd: case Usub: case Umpy: case Udiv: case Umod: case Uand: case Uior: case Uxor:
    case Ushl: case Ushr: case Ugeq: case Ugrt: case Uleq: case Ules: case Uequ: case Uneq:
    case Umin: case Umax:
      return true;
    default:
      return false;
  }
}

bool is_unary(unsigned opc) {
  switch (opc) {
    case Usqr: case Unot: case Ulnot: case Uodd: case Uneg: case Uabs: case Udup: case Ucvtl:
    case Ucvt:
      return true;
    default:
      return false;
  }
}

bool compare(unsigned opc, bool is_signed_cmp, int32_t a, int32_t b) {
  bool lt = is_signed_cmp ? a < b : uint32_t(a) < uint32_t(b);
  bool gt = is_signed_cmp ? a > b : uint32_t(a) > uint32_t(b);
  switch (opc) {
    case Ugeq: return !lt;
    case Ugrt: return gt;
    case Uleq: return !gt;
    default: return lt;  // Ules
  }
}

// Whether the 64-bit value v is what a constant of the 64-bit type t with
// v's low word as its Ival stands for.
bool fits_type(unsigned t, int64_t v) { return widen_constant(t, int32_t(uint32_t(uint64_t(v)))) == v; }

// The answer of a 64-bit comparison or test: a truth value, one word (its
// result type is Ldt), never a 64-bit constant that would take a pair.
tree_node *folded_truth(tree_node *n, bool v) { return folded(n, v ? 1 : 0, Ldt); }

tree_node *folded64(tree_node *n, int64_t v) {
  if (!fits_type(n->u.Dtype, v)) return n;
  return folded(n, int32_t(uint32_t(uint64_t(v))));
}

// A 64-bit operator (Idt, Kdt) of constants.  Each operand stands for its
// Ival widened by its own type (constant_value64): tree building drops the
// conversions between the 64-bit types, so the operands need not have the
// operator's type.  The result is folded only when one constant of the
// operator's type can hold it; sums, differences, products, negations,
// absolute values, quotients and shifts are left to run.
tree_node *fold_wide(tree_node *n, bool binary) {
  unsigned opc = n->u.Opc;
  unsigned t = n->u.Dtype;
  bool check = (n->u.Lexlev & 2) != 0;
  int64_t a = constant_value64(n->op1);
  int64_t b = binary ? constant_value64(n->op2) : 0;
  uint64_t ua = uint64_t(a), ub = uint64_t(b);
  bool is_signed_cmp = t == Idt;
  switch (opc) {
    case Udiv: case Umod:
      if (b == 0) report_error(err_warning, opc == Udiv ? 119 : 133, kModule, msg_divide_by_zero);
      return n;
    case Uand: return folded64(n, int64_t(ua & ub));
    case Uior: return folded64(n, int64_t(ua | ub));
    case Uxor: return folded64(n, int64_t(ua ^ ub));
    case Unot: return folded64(n, int64_t(~ua));
    case Ulnot: return folded_truth(n, a == 0);
    case Uodd: return folded_truth(n, (ua & 1) != 0);
    case Ugeq: case Ugrt: case Uleq: case Ules: {
      bool lt = is_signed_cmp ? a < b : ua < ub;
      bool gt = is_signed_cmp ? a > b : ua > ub;
      return folded_truth(n, opc == Ugeq ? !lt : opc == Ugrt ? gt : opc == Uleq ? !gt : lt);
    }
    case Uequ: return folded_truth(n, a == b);
    case Uneq: return folded_truth(n, a != b);
    case Umin: case Umax: {
      bool a_less = is_signed_cmp ? a < b : ua < ub;
      bool take_a = opc == Umin ? a_less : !a_less;
      return folded64(n, take_a ? a : b);
    }
    case Udup: return folded64(n, a);
    case Ucvtl: {
      if (check) return n;
      int32_t w = n->u.I1;
      if (w < 1 || w > 32) return n;
      uint64_t mask = (uint64_t(1) << w) - 1;
      uint64_t sign = uint64_t(1) << (w - 1);
      uint64_t v = ua & mask;
      return folded64(n, t == Idt ? int64_t((v ^ sign) - sign) : int64_t(v));
    }
    case Ucvt: {
      if (check || !fits_type(t, a)) return n;
      tree_node *operand = n->op1;
      operand->u.Dtype = n->u.Dtype;
      return operand;
    }
    default:
      return n;
  }
}

}  // namespace

bool add_overflow(unsigned dtype, int32_t a, int32_t b) {
  if (is_signed(dtype)) {
    int32_t sum = wrap(uint32_t(a) + uint32_t(b));
    return (a < 0) == (b < 0) && (sum < 0) != (a < 0);
  }
  return uint32_t(b) > ~uint32_t(a);
}

bool sub_overflow(unsigned dtype, int32_t a, int32_t b) {
  if (is_signed(dtype)) {
    int32_t diff = wrap(uint32_t(a) - uint32_t(b));
    return (a < 0) != (b < 0) && (diff < 0) != (a < 0);
  }
  return uint32_t(a) < uint32_t(b);
}

tree_node *fold(tree_node *n) {
  unsigned opc = n->u.Opc;
  bool binary = is_binary(opc);
  if (!binary && !is_unary(opc)) return n;
  if (n->op1 == nullptr || !is_constant(n->op1)) return n;
  if (binary && (n->op2 == nullptr || !is_constant(n->op2))) return n;

  unsigned t = n->u.Dtype;
  bool check = (n->u.Lexlev & 2) != 0;
  int32_t a = n->op1->u.Constval.Ival;
  int32_t b = binary ? n->op2->u.Constval.Ival : 0;
  uint32_t ua = uint32_t(a), ub = uint32_t(b);

  if (t == Idt || t == Kdt) return fold_wide(n, binary);

  switch (opc) {
    case Uadd:
      if (check && add_overflow(t, a, b)) return n;
      return folded(n, wrap(ua + ub));
    case Usub:
      if (check && sub_overflow(t, a, b)) return n;
      return folded(n, wrap(ua - ub));
    case Umpy:
      if (check) return n;
      return folded(n, wrap(ua * ub));
    case Usqr:
      if (check) return n;
      return folded(n, wrap(ua * ua));
    case Udiv:
      if (b == 0) {
        report_error(err_warning, 119, kModule, msg_divide_by_zero);
        return n;
      }
      if (is_signed(t)) {
        if (a == kMinInt && b == -1) {
          if (check) return n;
          return folded(n, kMinInt);
        }
        return folded(n, a / b);
      }
      return folded(n, wrap(ua / ub));
    case Umod: {
      if (b == 0) {
        report_error(err_warning, 133, kModule, msg_divide_by_zero);
        return n;
      }
      if (!is_signed(t)) return folded(n, wrap(ua % ub));
      // The result takes the sign of the divisor; an exact division leaves 0.
      int64_t r = int64_t(a) % int64_t(b);
      if (r != 0 && (r < 0) != (b < 0)) r += b;
      return folded(n, int32_t(r));
    }
    case Uand: return folded(n, wrap(ua & ub));
    case Uior: return folded(n, wrap(ua | ub));
    case Uxor: return folded(n, wrap(ua ^ ub));
    case Ushl:
      // A 64-bit shift needs six bits of its count and a 64-bit result,
      // which one word cannot hold: it is left to run.
      if (t == Idt || t == Kdt) return n;
      return folded(n, wrap(ua << (ub & 31)));
    case Ushr:
      if (t == Idt || t == Kdt) return n;
      if (is_signed(t)) return folded(n, a >> (ub & 31));
      return folded(n, wrap(ua >> (ub & 31)));
    case Unot: return folded(n, wrap(~ua));
    case Ulnot: return folded(n, a == 0 ? 1 : 0);
    case Uodd: return folded(n, a & 1);
    case Uneg:
      if (check && is_signed(t) && a == kMinInt) return n;
      return folded(n, wrap(0u - ua));
    case Uabs:
      if (!is_signed(t)) return folded(n, a);
      if (check && a == kMinInt) return n;
      return folded(n, a < 0 ? wrap(0u - ua) : a);
    case Ugeq: case Ugrt: case Uleq: case Ules:
      return folded(n, compare(opc, compares_signed(t), a, b) ? 1 : 0);
    case Uequ: return folded(n, a == b ? 1 : 0);
    case Uneq: return folded(n, a != b ? 1 : 0);
    case Umin: case Umax: {
      bool a_less = compares_signed(t) ? a < b : ua < ub;
      bool take_a = opc == Umin ? a_less : !a_less;
      return folded(n, take_a ? a : b);
    }
    case Udup:
      return folded(n, a);
    case Ucvtl: {
      if (check) return n;
      int32_t w = n->u.I1;
      // A width outside 1..32 names no conversion to fold.
      if (w < 1 || w > 32) return n;
      uint32_t mask = w == 32 ? 0xffffffffu : (1u << w) - 1;
      uint32_t s = 1u << (w - 1);
      uint32_t v = ua & mask;
      if (is_signed(t)) return folded(n, wrap((v ^ s) - s));
      return folded(n, wrap(v));
    }
    case Ucvt: {
      if (check || t == Qdt || t == Rdt || t == Xdt) return n;
      tree_node *operand = n->op1;
      operand->u.Dtype = n->u.Dtype;
      return operand;
    }
    default:
      return n;
  }
}

bool fold1(tree_node *&node) {
  tree_node *n = node;
  if (n->op1 == nullptr || n->op2 == nullptr) return false;
  bool c1 = is_constant(n->op1), c2 = is_constant(n->op2);
  if (c1 == c2) return false;
  int32_t c = (c2 ? n->op2 : n->op1)->u.Constval.Ival;
  tree_node *other = c2 ? n->op1 : n->op2;

  enum { none, keep_other, keep_op1, constant } action = none;
  int32_t value = 0;
  // Under a 64-bit operator the constant is all ones only when its own
  // type sign-extends it: a Kdt -1 is 0xffffffff (see constant_value64).
  bool wide = n->u.Dtype == Idt || n->u.Dtype == Kdt;
  bool all_ones = wide ? constant_value64(c2 ? n->op2 : n->op1) == -1 : c == -1;
  switch (n->u.Opc) {
    case Uadd: case Uxor:
      if (c == 0) action = keep_other;
      break;
    case Uior:
      if (c == 0) action = keep_other;
      else if (all_ones) action = constant, value = -1;
      break;
    case Uand:
      if (all_ones) action = keep_other;
      else if (c == 0) action = constant, value = 0;
      break;
    case Umpy:
      if (c == 1) action = keep_other;
      else if (c == 0) action = constant, value = 0;
      break;
    case Udiv:
      if (c == 1 && c2) action = keep_op1;
      break;
    case Ushl: case Ushr: case Usub:
      if (c == 0 && c2) action = keep_op1;
      break;
    case Umod: case Urem:
      if (c == 1 && c2) action = constant, value = 0;
      break;
    default:
      break;
  }

  switch (action) {
    case keep_other:
    case keep_op1: {
      tree_node *result = dup(action == keep_op1 ? n->op1 : other);
      n->visited = false;
      free_tree(n);
      node = result;
      return true;
    }
    case constant: {
      // A wide all-ones result keeps the type of the constant that made it,
      // which sign-extends (a Kdt -1 would stand for 0xffffffff).
      Datatype type = wide && value != 0 ? Datatype((c2 ? n->op2 : n->op1)->u.Dtype)
                                         : Datatype(n->u.Dtype);
      tree_node *result = ivalue(type, value);
      n->visited = false;
      free_tree_and_cse(n);
      node = result;
      return true;
    }
    default:
      return false;
  }
}
