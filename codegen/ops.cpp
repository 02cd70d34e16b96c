// Arithmetic, logical, shift and comparison operators, maximum and minimum,
// modulo and the unary operators.
#include <string_view>
#include <utility>

#include "cmpbranch.h"
#include "dwemit.h"
#include "dwpairs.h"
#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "globals.h"
#include "ops.h"
#include "regs.h"
#include "report.h"

namespace {

reg_kind kind_of(unsigned dtype) {
  return dtype < unsigned(kDatatypeCount) ? reg_kind_tab[dtype] : no_reg;
}

// A floating result goes to the target only when that is a floating-point
// register.
unsigned fp_target(unsigned target) { return is_fp_reg(target) ? target : xnoreg; }

bool is_comparison(unsigned opc) {
  return opc == Uequ || opc == Uneq || opc == Ugeq || opc == Ugrt || opc == Uleq || opc == Ules;
}

// The register of an operand of a floating operation.
unsigned operand_reg(tree_node *node, bool floating) {
  return floating ? flt_reg(node) : reg(node);
}

eval_flow two_operand(tree_node *node, unsigned target) {
  unsigned opc = node->u.Opc;
  unsigned dtype = node->u.Dtype;
  if (is_floating_type(dtype)) {
    if (is_comparison(opc))
      eval_fp_cond(node, target);
    else
      eval2(fop(opc, dtype), node, target);
    return eval_flow::go_on;
  }
  unsigned op = uop_to_asm(node);
  if (opc == Uior && nor_flag) {
    op = znor;
    nor_flag = false;
  }
  if (is_constant(node->op2)) {
    eval(node->op1, operand_target(node, node->op1, target));
    unsigned r1 = reg(node->op1);
    unsigned r = get_dest(node, target);
    int32_t k = node->op2->u.Constval.Ival;
    if (opc == Ushl || opc == Ushr) k &= shift_count_mask(dtype);
    dw_emit_rri(op, r, r1, high_word_of(node->op2), k, node);
  } else {
    eval2(op, node, target);
  }
  return eval_flow::go_on;
}

eval_flow unary(tree_node *node, unsigned target, unsigned op) {
  bool floating = is_floating_type(node->u.Dtype);
  if (floating) target = fp_target(target);
  eval(node->op1, operand_target(node, node->op1, target));
  unsigned r1 = operand_reg(node->op1, floating);
  unsigned r = get_dest(node, target);
  dw_emit_rr(op, r, r1, node);
  return eval_flow::go_on;
}

// A register that has no other use and may take the result.
bool reusable(unsigned r) { return r < xnoreg && usage_count(r) == 0 && is_available(r); }

// The operands of a maximum or minimum in registers, the second left as a
// constant (r2 = xnoreg) when it is one.
void min_max_operands(tree_node *node, bool *constant, unsigned *r1, unsigned *r2) {
  tree_node *a = node->op1, *b = node->op2;
  *constant = b->u.Opc == Uldc;
  if (!*constant) eval(b, xnoreg);
  eval(a, xnoreg);
  *r2 = *constant ? xnoreg : reg(b);
  *r1 = reg(a);
}

// Maximum and minimum of two register pairs (or a pair and a constant):
// the high words decide unless they are equal, then the low words compared
// unsigned.  Every operand word is read by the branches before either path
// writes the destination, and each path copies one whole operand, so the
// destination may be either operand's pair.
eval_flow pair_min_max(tree_node *node, unsigned target) {
  tree_node *b = node->op2;
  bool constant;
  unsigned r1, r2;
  min_max_operands(node, &constant, &r1, &r2);
  unsigned d = get_dest(node, target);
  // The table's branch keeps a: bge/bgeu for maximum, ble/bleu for minimum.
  unsigned op = uop_to_asm(node);
  bool is_unsigned = op == zbgeu || op == zbleu;
  bool is_max = op == zbge || op == zbgeu;
  unsigned keep_high = is_max ? (is_unsigned ? zbgtu : zbgt) : (is_unsigned ? zbltu : zblt);
  unsigned take_high = is_max ? (is_unsigned ? zbltu : zblt) : (is_unsigned ? zbgtu : zbgt);
  unsigned keep_low = is_max ? zbgeu : zbleu;
  int32_t keep = gen_label_id(), take = gen_label_id(), done = gen_label_id();
  unsigned ah = pair_high(r1), al = pair_low(r1);
  if (constant) {
    int32_t hi = high_word_of(b), lo = b->u.Constval.Ival;
    emit_rill(keep_high, ah, hi, keep);
    emit_rill(take_high, ah, hi, take);
    emit_rill(keep_low, al, lo, keep);
    define_label(take);
    emit_ri(zli, pair_high(d), hi);
    emit_ri(zli, pair_low(d), lo);
  } else {
    unsigned bh = pair_high(r2), bl = pair_low(r2);
    emit_rrll(keep_high, ah, bh, keep);
    emit_rrll(take_high, ah, bh, take);
    emit_rrll(keep_low, al, bl, keep);
    define_label(take);
    if (d != r2) {
      emit_rr(zmove, pair_high(d), bh);
      emit_rr(zmove, pair_low(d), bl);
    }
  }
  emit_ll(zb, done);
  define_label(keep);
  if (d != r1) {
    emit_rr(zmove, pair_high(d), ah);
    emit_rr(zmove, pair_low(d), al);
  }
  define_label(done);
  return eval_flow::go_on;
}

eval_flow int_min_max(tree_node *node, unsigned target) {
  // The compare-and-move below acts on one register.
  if (dw_is_pair_op(node)) return pair_min_max(node, target);
  tree_node *b = node->op2;
  bool constant;
  unsigned r1, r2;
  min_max_operands(node, &constant, &r1, &r2);
  unsigned t;
  if (target == xnoreg) {
    if (reusable(r1))
      t = get_reg(r1, node, node->ref_count);
    else if (!constant && reusable(r2))
      t = get_reg(r2, node, node->ref_count);
    else
      t = get_free_reg(node, node->ref_count);
  } else {
    t = get_reg(target, node, node->ref_count);
  }
  node->reg = uint8_t(t);
  if (!constant && t == r2)
    std::swap(r1, r2);
  else if (t != r1)
    emit_rr(zmove, t, r1);

  unsigned op = uop_to_asm(node);
  int32_t skip = gen_label_id();
  if (constant) {
    int32_t k = b->u.Constval.Ival;
    emit_rill(op, t, k, skip);
    emit_ri(zli, t, k);
  } else {
    emit_rrll(op, t, r2, skip);
    emit_rr(zmove, t, r2);
  }
  define_label(skip);
  return eval_flow::go_on;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared operand helpers

void eval_2ops(tree_node *node) {
  if (node->op2->regs > node->op1->regs) {
    eval(node->op2, xnoreg);
    eval(node->op1, xnoreg);
  } else {
    eval(node->op1, xnoreg);
    eval(node->op2, xnoreg);
  }
}

void eval2(unsigned op, tree_node *node, unsigned target) {
  eval_2ops(node);
  bool floating = is_floating_type(node->u.Dtype);
  if (floating) target = fp_target(target);
  unsigned r1 = operand_reg(node->op1, floating);
  unsigned r2 = operand_reg(node->op2, floating);
  unsigned r = get_dest(node, target);
  dw_emit_rrr(op, r, r1, r2, node);
}

void eval_fp_cond(tree_node *node, unsigned target) {
  unsigned opc = node->u.Opc;
  unsigned c = fop(opc, node->u.Dtype);
  eval_2ops(node);
  // a >= b is b <= a, a > b is b < a.
  bool swapped = opc == Ugeq || opc == Ugrt;
  unsigned first = flt_reg(swapped ? node->op2 : node->op1);
  unsigned second = flt_reg(swapped ? node->op1 : node->op2);
  emit_rr(c, first, second);
  // The value is a truth value in a general register.
  if (is_fp_reg(target)) target = xnoreg;
  unsigned r = get_dest(node, target);
  emit_rr(zmove, r, 0);
  int32_t done = gen_label_id();
  emit_ll(opc == Uneq ? zbc1t : zbc1f, done);
  emit_ri(zli, r, 1);
  define_label(done);
}

void eval_fp_min_max(tree_node *node, unsigned target) {
  unsigned dtype = node->u.Dtype;
  bool is_max = node->u.Opc == Umax;
  unsigned c = fop(node->u.Opc, dtype);  // c.lt for max, c.le for min
  unsigned branch = is_max ? zbc1f : zbc1t;
  eval(node->op1, xnoreg);
  eval(node->op2, xnoreg);
  unsigned r1 = flt_reg(node->op1);
  unsigned r2 = flt_reg(node->op2);
  reg_kind kind = kind_of(dtype);
  unsigned t;
  if (is_fp_reg(target))
    t = get_fp_reg(target, node, kind, node->ref_count);
  else if (reusable(r1))
    t = get_fp_reg(r1, node, kind, node->ref_count);
  else if (reusable(r2))
    t = get_fp_reg(r2, node, kind, node->ref_count);
  else
    t = get_free_fp_reg(node, kind, node->ref_count);
  node->reg = uint8_t(t);
  if (t == r2)
    std::swap(r1, r2);
  else if (t != r1)
    move_to_dest(t, r1, dtype);
  int32_t skip = gen_label_id();
  emit_rr(c, t, r2);
  emit_ll(branch, skip);
  move_to_dest(t, r2, dtype);
  define_label(skip);
}

// ---------------------------------------------------------------------------
// Two-operand operators

eval_flow eval_uadd(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_usub(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_umpy(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_udiv(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_urem(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_uand(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_uior(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_uxor(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_ushl(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_ushr(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_uequ(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_uneq(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_ugeq(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_ugrt(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_uleq(tree_node *&node, unsigned target) { return two_operand(node, target); }
eval_flow eval_ules(tree_node *&node, unsigned target) { return two_operand(node, target); }

// ---------------------------------------------------------------------------
// Maximum, minimum, modulo

eval_flow eval_umax(tree_node *&node, unsigned target) {
  if (is_floating_type(node->u.Dtype)) {
    eval_fp_min_max(node, target);
    return eval_flow::leave;
  }
  return int_min_max(node, target);
}

eval_flow eval_umin(tree_node *&node, unsigned target) { return eval_umax(node, target); }

// The remainder takes the sign of the dividend; the modulo that of the
// divisor, so a non-zero remainder whose sign differs from the divisor's
// is moved by one divisor.  An unsigned remainder is already the modulo:
// testing the signs of unsigned words would "correct" every divisor of
// 2^31 or more.
eval_flow eval_umod(tree_node *&node, unsigned target) {
  unsigned op = uop_to_asm(node);
  bool is_unsigned = op == zremu || op == zdremu;
  if (dw_is_pair_op(node)) {
    // Register pairs: the division sequence corrects the sign itself.
    if (is_constant(node->op2)) {
      eval(node->op1, operand_target(node, node->op1, target));
      unsigned r1 = reg(node->op1);
      unsigned r = get_dest(node, target);
      dw_pair_divide_imm(pair_division::modulo, !is_unsigned, r, r1, high_word_of(node->op2),
                         node->op2->u.Constval.Ival);
      return eval_flow::go_on;
    }
    eval_2ops(node);
    unsigned r1 = reg(node->op1);
    unsigned r2 = reg(node->op2);
    unsigned r = get_dest(node, target);
    dw_pair_divide(pair_division::modulo, !is_unsigned, r, r1, r2);
    return eval_flow::go_on;
  }
  int32_t done = gen_label_id();
  tree_node *a = node->op1, *b = node->op2;
  eval(a, xnoreg);
  if (b->u.Opc == Uldc) {
    int32_t k = b->u.Constval.Ival;
    unsigned r1 = reg(a);
    unsigned r = get_dest(node, target);
    emit_rri(op, r, r1, k);
    if (!is_unsigned) {
      emit_rill(k >= 0 ? zbge : zble, r, 0, done);
      emit_rri(zadd, r, r, k);
      define_label(done);
    }
    return eval_flow::go_on;
  }
  eval(b, xnoreg);
  unsigned r1 = reg(a);
  unsigned r = get_dest(node, target);
  // The scratch is taken while the divisor still holds its register, so
  // neither the divisor nor a reload of it can land in the scratch.
  unsigned t = get_free_reg(nullptr, 1);
  unsigned r2 = reg(b);
  free_reg(t);
  emit_rrr(op, r, r1, r2);
  if (!is_unsigned) {
    emit_rrll(zbeq, r, 0, done);
    emit_rrr(zxor, t, r, r2);
    emit_rrll(zbge, t, 0, done);
    emit_rrr(zaddu, r, r, r2);
    define_label(done);
  }
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Unary operators

eval_flow eval_ulnot(tree_node *&node, unsigned target) {
  unsigned op = uop_to_asm(node);
  eval(node->op1, operand_target(node, node->op1, target));
  unsigned r1 = reg(node->op1);
  unsigned r = get_dest(node, target);
  // A 64-bit operand is zero when both of its words are.
  dw_emit_rri(op, r, r1, 0, 0, node);
  return eval_flow::go_on;
}

eval_flow eval_unot(tree_node *&node, unsigned target) {
  unsigned op = uop_to_asm(node);
  tree_node *a = node->op1;
  if (a->u.Opc == Uior && a->ref_count == 1 && opt_cse == 2) {
    // not (x or y) is one nor; the or's register becomes this node's.  The
    // or is evaluated with this node's uses, and its own count is put back
    // afterwards: a procedure generated a second time (after a spill) must
    // find the same tree, or the or would be evaluated apart with two uses
    // and one of them left in its register.
    uint16_t own = a->ref_count;
    a->ref_count = node->ref_count;
    nor_flag = true;
    eval(a, target);
    a->ref_count = own;
    node->reg = a->reg;
    fill_reg(node->reg, node, node->ref_count, pair_model(node) ? di_reg : i_reg);
    if (pair_model(node)) fill_reg(regs[node->reg].partner, node, node->ref_count, di_s_reg);
    return eval_flow::go_on;
  }
  eval(a, operand_target(node, a, target));
  unsigned r1 = reg(a);
  unsigned r = get_dest(node, target);
  dw_emit_rr(op, r, r1, node);
  return eval_flow::go_on;
}

eval_flow eval_uabs(tree_node *&node, unsigned target) {
  return unary(node, target, uop_to_asm(node));
}

eval_flow eval_uneg(tree_node *&node, unsigned target) {
  return unary(node, target, uop_to_asm(node));
}

eval_flow eval_usqrt(tree_node *&node, unsigned target) {
  unsigned op = fop(Usqrt, node->u.Dtype);
  target = fp_target(target);
  eval(node->op1, target);
  unsigned r1 = flt_reg(node->op1);
  unsigned r = get_dest(node, target);
  emit_rr(op, r, r1);
  return eval_flow::go_on;
}
