// Branches, traps and checks.
#include "branch.h"

#include <cstdint>

#include "cmpbranch.h"
#include "emit.h"
#include "entry_exit.h"
#include "eval.h"
#include "eval_ops.h"
#include "globals.h"
#include "ops.h"
#include "regs.h"

namespace {

constexpr uint16_t kNone = zbad2;

struct cmp_row {
  Uopcode opc;
  uint16_t br, ubr, trapop, utrapop;
};

// Greater-than and less-or-equal have no trap instruction; trap() rewrites
// them first.
constexpr cmp_row kCmpRows[] = {
    {Uequ, zbeq, zbeq, zteq, zteq},   {Uneq, zbne, zbne, ztne, ztne},
    {Ugeq, zbge, zbgeu, ztge, ztgeu}, {Ugrt, zbgt, zbgtu, kNone, kNone},
    {Uleq, zble, zbleu, kNone, kNone}, {Ules, zblt, zbltu, ztlt, ztltu},
};

constexpr cmp_table make_cmp(uint16_t cmp_row::*column) {
  cmp_table t{};
  for (auto &e : t) e = kNone;
  for (const cmp_row &row : kCmpRows) t[row.opc] = row.*column;
  return t;
}

constexpr std::array<uint16_t, kInvSize> make_inv() {
  std::array<uint16_t, kInvSize> t{};
  for (auto &e : t) e = kNone;
  constexpr uint16_t pairs[][2] = {{zbeq, zbne},   {zbge, zblt}, {zbgeu, zbltu}, {zbgt, zble},
                                   {zbgtu, zbleu}, {ztge, ztlt}, {ztgeu, ztltu}, {zteq, ztne}};
  for (const auto &p : pairs) {
    t[p[0]] = p[1];
    t[p[1]] = p[0];
  }
  return t;
}

bool is_comparison(unsigned opc) {
  return opc == Uequ || opc == Uneq || opc == Ugeq || opc == Ugrt || opc == Uleq || opc == Ules;
}

bool is_signed_type(unsigned dtype) { return dtype == Jdt || dtype == Idt; }

// An integer constant operand: its value is taken as an immediate.
bool is_int_literal(const tree_node *node) {
  return node != nullptr && node->u.Opc == Uldc && !is_floating_type(node->u.Dtype);
}

// True when the value of tree (not its operands) lives in a register pair.
bool pair_value(const tree_node *tree) { return pair_model(tree); }

// The comparison of an evaluated value with zero: both halves of a pair.
void branch_on_value(tree_node *tree, bool sense, int32_t label) {
  unsigned r = reg(tree);
  emit_branch_rrll(sense ? zbeq : zbne, r, 0, label, pair_value(tree) ? tree : nullptr);
}

void trap_on_value(int32_t code, tree_node *tree, bool sense) {
  unsigned r = reg(tree);
  emit_trap_rri(sense ? zteq : ztne, r, 0, code, pair_value(tree) ? tree : nullptr);
}

// A floating comparison c of tree's operands, operands swapped for >= and
// > (c.le / c.lt of op2, op1).  Answers the sense after a not-equal, which
// compares for equality.
bool floating_compare(tree_node *tree, bool sense) {
  unsigned opc = tree->u.Opc;
  unsigned c = fop(opc, tree->u.Dtype);
  if (opc == Uneq) sense = !sense;
  eval(tree->op1, xnoreg);
  eval(tree->op2, xnoreg);
  bool swapped = opc == Ugeq || opc == Ugrt;
  tree_node *first_node = swapped ? tree->op2 : tree->op1;
  tree_node *second_node = swapped ? tree->op1 : tree->op2;
  unsigned first = flt_reg(first_node);
  unsigned second = flt_reg(second_node);
  emit_rr(c, first, second);
  return sense;
}

// Follows negations and evaluates a condition that is shared or was
// evaluated before.  Answers the tree to test and leaves the sense to use.
tree_node *strip_condition(tree_node *tree, bool &sense) {
  for (;;) {
    if (tree->ref_count != 1) eval(tree, xnoreg);
    if (tree->reg != xnoreg || tree->u.Opc != Ulnot) return tree;
    tree = tree->op1;
    sense = !sense;
  }
}

// The node keeps op1's value in op1's register as its own, for ref_count
// uses.  A register that only op1 used becomes the node's, so that a
// spill of it is recorded where the later uses look.
void take_over(tree_node *node, tree_node *op1) {
  unsigned r = op1->reg;
  node->reg = uint8_t(r);
  if (r >= xnoreg) return;
  uint16_t more = uint16_t(node->ref_count - 1);
  bool pair = regs[r].kind == di_reg && regs[r].partner < xnoreg;
  if (op1->ref_count == 1 && is_available(r) && regs[r].content == op1) {
    regs[r].content = node;
    if (pair) regs[regs[r].partner].content = node;
  }
  inc_usage(r, more);
  if (pair) inc_usage(regs[r].partner, more);
}

int32_t target_label(const tree_node *jump_node) {
  return jump_node->op2 != nullptr ? jump_node->op2->u.I1 : jump_node->u.I1;
}

// Statements that do not execute between a label and what follows it.
bool passes_over(unsigned opc) {
  switch (opc) {
    case Ucomm: case Udef: case Ulab: case Ulex: case Uloc: case Uoptn: case Usdef:
    case Ubgnb: case Uendb: case Unop:
      return true;
    default:
      return false;
  }
}

// The two words of the constant k (type dtype) for an immediate comparison.
struct words {
  int32_t hi;
  int32_t lo;
};

// The constant's own type tells how it widens (see constant_value64), not
// the comparison's.
words constant_words(const tree_node *constant) {
  int32_t k = constant->u.Constval.Ival;
  return {widened_high(constant->u.Dtype, k), k};
}

// k + 1 for a greater-than or less-or-equal rewritten into a trap that
// exists, as an Ival of the constant's own type; false when k is the
// largest value of the comparison's type or k + 1 does not fit that Ival.
// A 64-bit comparison counts in 64 bits: its constant may widen either way.
bool next_constant(unsigned dtype, const tree_node *constant, int32_t &next) {
  int32_t k = constant->u.Constval.Ival;
  if (dtype != Idt && dtype != Kdt) {
    if (is_signed_type(dtype) ? k == INT32_MAX : k == -1) return false;
    next = int32_t(uint32_t(k) + 1u);
    return true;
  }
  uint64_t v = uint64_t(constant_value64(constant));
  if (dtype == Idt ? v == uint64_t(INT64_MAX) : v == UINT64_MAX) return false;
  uint64_t w = v + 1;
  next = int32_t(uint32_t(w));
  return uint64_t(widen_constant(constant->u.Dtype, next)) == w;
}

}  // namespace

const cmp_table br = make_cmp(&cmp_row::br);
const cmp_table ubr = make_cmp(&cmp_row::ubr);
const cmp_table trapop = make_cmp(&cmp_row::trapop);
const cmp_table utrapop = make_cmp(&cmp_row::utrapop);
const std::array<uint16_t, kInvSize> inv = make_inv();

// ---------------------------------------------------------------------------
// Conditional jumps and traps

void jump(tree_node *tree, bool sense, int32_t label) {
  tree = strip_condition(tree, sense);
  if (tree->reg != xnoreg) {
    branch_on_value(tree, sense, label);
    return;
  }
  unsigned opc = tree->u.Opc;
  if (!is_comparison(opc)) {
    eval(tree, xnoreg);
    branch_on_value(tree, sense, label);
    return;
  }
  unsigned dtype = tree->u.Dtype;
  if (is_floating_type(dtype)) {
    sense = floating_compare(tree, sense);
    emit_ll(sense ? zbc1f : zbc1t, label);
    return;
  }
  unsigned op = is_signed_type(dtype) ? br[opc] : ubr[opc];
  if (sense) op = inv[op];
  if (is_int_literal(tree->op2)) {
    eval(tree->op1, xnoreg);
    unsigned r = reg(tree->op1);
    words k = constant_words(tree->op2);
    emit_branch_rill(op, r, k.hi, k.lo, label, tree);
    return;
  }
  eval(tree->op1, xnoreg);
  eval(tree->op2, xnoreg);
  unsigned r1 = reg(tree->op1);
  unsigned r2 = reg(tree->op2);
  emit_branch_rrll(op, r1, r2, label, tree);
}

void trap(int32_t code, tree_node *tree, bool sense) {
  tree = strip_condition(tree, sense);
  if (tree->reg != xnoreg) {
    trap_on_value(code, tree, sense);
    return;
  }
  unsigned opc = tree->u.Opc;
  if (!is_comparison(opc)) {
    eval(tree, xnoreg);
    trap_on_value(code, tree, sense);
    return;
  }
  unsigned dtype = tree->u.Dtype;
  if (is_floating_type(dtype)) {
    sense = floating_compare(tree, sense);
    int32_t skip = gen_label_id();
    emit_ll(sense ? zbc1t : zbc1f, skip);
    emit_i(zbreak, code);
    define_label(skip);
    return;
  }

  tree_node *first = tree->op1;
  tree_node *second = tree->op2;
  unsigned o = opc;
  if (opc == Ugrt || opc == Uleq) {
    // No trap instruction for these: a > k is a >= k + 1 and a <= k is
    // a < k + 1; a > b is b < a and a <= b is b >= a.
    int32_t next;
    if (is_int_literal(second) && next_constant(dtype, second, next)) {
      second = ivalue(Datatype(second->u.Dtype), next);
      o = opc == Ugrt ? Ugeq : Ules;
    } else {
      first = tree->op2;
      second = tree->op1;
      o = opc == Ugrt ? Ules : Ugeq;
    }
  }
  unsigned op = is_signed_type(dtype) ? trapop[o] : utrapop[o];
  if (sense) op = inv[op];
  if (is_int_literal(second) && code == 8) {
    eval(first, xnoreg);
    unsigned r = reg(first);
    words k = constant_words(second);
    emit_trap_ri(op, r, k.hi, k.lo, tree);
    return;
  }
  eval(first, xnoreg);
  eval(second, xnoreg);
  unsigned r1 = reg(first);
  unsigned r2 = reg(second);
  emit_trap_rri(op, r1, r2, code, tree);
}

// ---------------------------------------------------------------------------
// Jumps

eval_flow eval_utjp(tree_node *&node, unsigned) {
  jump(node->op1, false, target_label(node));
  return eval_flow::go_on;
}

eval_flow eval_ufjp(tree_node *&node, unsigned) {
  jump(node->op1, true, target_label(node));
  return eval_flow::go_on;
}

eval_flow eval_uujp(tree_node *&node, unsigned) {
  const tree_node *next = node->op2 != nullptr ? node->op2->next : nullptr;
  while (next != nullptr && passes_over(next->u.Opc)) next = next->next;
  bool no_epilogue = frame_size == 0 && !load_stack_limit && is_empty_saved_regs() &&
                     frame_pointer == 29;
  if (next != nullptr && next->u.Opc == Uend && no_epilogue) {
    // A jump to the end of a procedure without a frame is the return.
    uint32_t general, floating;
    return_livereg_masks(general, floating);
    emit_regmask(ilivereg, general, floating);
    emit_r(zj, 31);
  } else {
    emit_ll(zb, target_label(node));
  }
  return eval_flow::go_on;
}

eval_flow eval_uijp(tree_node *&node, unsigned) {
  eval(node->op1, xnoreg);
  emit_r(zj, reg(node->op1));
  return eval_flow::go_on;
}

eval_flow eval_uxjp(tree_node *&node, unsigned) {
  eval(node->op1, xnoreg);
  unsigned r = reg(node->op1);
  unsigned t = r;
  if (usage_count(r) != 0 || !is_available(r)) {
    // The selector's register is not ours to overwrite.
    t = get_free_reg(nullptr, 1);
    free_reg(t);
  }
  emit_rri(zsll, t, r, 2);
  emit_rllb(zlw, t, 0, target_label(node), t);
  emit_r(zj, t);
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Checks

eval_flow eval_uchkt(tree_node *&node, unsigned) {
  trap(node->u.I1, node->op1, true);
  return eval_flow::go_on;
}

eval_flow eval_uchkn(tree_node *&node, unsigned target) {
  eval(node->op1, target);
  take_over(node, node->op1);
  emit_rri(zteq, node->reg, 0, 8);
  return eval_flow::go_on;
}

namespace {

// The bound checks: value op b traps.  Upper bound u: traps at u + 1 and
// above; lower bound l: below l.  A bound that every value meets emits
// nothing.
void bound_check(tree_node *node, bool upper) {
  unsigned dtype = node->u.Dtype;
  bool is_signed = is_signed_type(dtype);
  unsigned op = upper ? (is_signed ? ztge : ztgeu) : (is_signed ? ztlt : ztltu);
  unsigned r = node->reg;
  if (pair_value(node)) {
    int64_t bound = is_signed ? int64_t(node->u.I1) : int64_t(uint32_t(node->u.I1));
    if (upper) bound += 1;
    else if (!is_signed && bound == 0) return;
    emit_trap_ri(op, r, int32_t(uint64_t(bound) >> 32), int32_t(uint32_t(uint64_t(bound))), node);
    return;
  }
  uint32_t b = uint32_t(node->u.I1) + (upper ? 1u : 0u);
  if (is_signed ? b == 0x80000000u : b == 0) return;
  emit_ri(op, r, int32_t(b));
}

}  // namespace

eval_flow eval_uchkh(tree_node *&node, unsigned target) {
  eval(node->op1, target);
  take_over(node, node->op1);
  bound_check(node, true);
  return eval_flow::go_on;
}

eval_flow eval_uchkl(tree_node *&node, unsigned target) {
  eval(node->op1, target);
  take_over(node, node->op1);
  bound_check(node, false);
  return eval_flow::go_on;
}

namespace {

// Narrowing of a pair to n bits (1 to 64), sign- or zero-extended back to
// 64 bits.  d and s are distinct pairs.
void narrow_pair(unsigned d, unsigned s, int32_t n, bool is_signed) {
  unsigned dh = pair_high(d), dl = pair_low(d), sh = pair_high(s), sl = pair_low(s);
  unsigned shift_right = is_signed ? zsra : zsrl;
  if (n >= 64) {
    emit_rr(zmove, dh, sh);
    emit_rr(zmove, dl, sl);
  } else if (n > 32) {
    emit_rr(zmove, dl, sl);
    emit_rri(zsll, dh, sh, 64 - n);
    emit_rri(shift_right, dh, dh, 64 - n);
  } else {
    emit_rri(zsll, dl, sl, 32 - n);
    emit_rri(shift_right, dl, dl, 32 - n);
    if (is_signed)
      emit_rri(zsra, dh, dl, 31);
    else
      emit_ri(zli, dh, 0);
  }
}

}  // namespace

eval_flow eval_ucvtl(tree_node *&node, unsigned target) {
  tree_node *op1 = node->op1;
  eval(op1, xnoreg);
  if (target == op1->reg) target = xnoreg;
  unsigned r = get_dest(node, target);
  unsigned r1 = reg(op1);
  unsigned dtype = node->u.Dtype;
  bool wide = dtype == Idt || dtype == Kdt;
  int32_t width = wide ? 64 : 32;
  int32_t n = node->u.I1 < 1 ? 1 : node->u.I1 > width ? width : node->u.I1;
  if (wide && opcode_arch == 0) {
    narrow_pair(r, r1, n, dtype == Idt);
  } else if (wide) {
    emit_rri(zdsll, r, r1, 64 - n);
    emit_rri(dtype == Idt ? zdsra : zdsrl, r, r, 64 - n);
  } else {
    emit_rri(zsll, r, r1, 32 - n);
    emit_rri(dtype == Jdt ? zsra : zsrl, r, r, 32 - n);
  }
  // The value fits exactly when narrowing left it as it was.
  if (node->u.Lexlev & 2) emit_trap_rri(ztne, r, r1, kRangeTrap, node);
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Floating compare and trap: traps with code u.I1 when the relation holds.

namespace {

eval_flow compare_and_trap(tree_node *node, bool swapped, unsigned branch) {
  unsigned c = fop(node->u.Opc, node->u.Dtype);
  eval(node->op1, xnoreg);
  eval(node->op2, xnoreg);
  unsigned first = flt_reg(swapped ? node->op2 : node->op1);
  unsigned second = flt_reg(swapped ? node->op1 : node->op2);
  emit_rr(c, first, second);
  int32_t skip = gen_label_id();
  emit_ll(branch, skip);
  emit_i(zbreak, node->u.I1);
  define_label(skip);
  return eval_flow::go_on;
}

}  // namespace

eval_flow eval_utpeq(tree_node *&node, unsigned) { return compare_and_trap(node, false, zbc1f); }
eval_flow eval_utpne(tree_node *&node, unsigned) { return compare_and_trap(node, false, zbc1t); }
eval_flow eval_utplt(tree_node *&node, unsigned) { return compare_and_trap(node, false, zbc1f); }
eval_flow eval_utpgt(tree_node *&node, unsigned) { return compare_and_trap(node, true, zbc1f); }
eval_flow eval_utple(tree_node *&node, unsigned) { return compare_and_trap(node, false, zbc1f); }
eval_flow eval_utpge(tree_node *&node, unsigned) { return compare_and_trap(node, true, zbc1f); }
