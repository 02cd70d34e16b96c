// Operators that produce a value without arithmetic: constants, addresses,
// the conditional and label values, retyping, and the stack pointer.
#include <string_view>

#include "dwemit.h"
#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "frame.h"
#include "globals.h"
#include "ops.h"
#include "pools.h"
#include "regs.h"
#include "report.h"
#include "temps.h"

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_lda_mtype = "Unknown memory type in LDA";
constexpr std::string_view msg_retyping = "illegal type retyping";

constexpr unsigned kSp = 29;
constexpr unsigned kRa = 31;
constexpr unsigned kLimitArg = 24;    // the amount handed to the stack-limit routine
constexpr unsigned kStackLimit = 23;  // holds the stack limit in a checked procedure

unsigned fp_target(unsigned target) { return is_fp_reg(target) ? target : xnoreg; }
unsigned gp_target(unsigned target) { return is_fp_reg(target) ? xnoreg : target; }

reg_kind kind_of(unsigned dtype) {
  return dtype < unsigned(kDatatypeCount) ? reg_kind_tab[dtype] : no_reg;
}

bool is_wide(unsigned dtype) { return dtype == Idt || dtype == Kdt; }

// The constant's text without the blanks that pad it.
std::string_view constant_text(const Valu &v) {
  if (v.Chars == nullptr || v.Ival <= 0) return {};
  std::string_view t(v.Chars, std::size_t(v.Ival));
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// The value is register 0.
void zero_register(tree_node *node) {
  node->reg = 0;
  inc_usage(0, node->ref_count);
}

// A 64-bit constant whose low word is v and high word s, into the pair r,
// r + 1: the word at the lower address goes to r.
void load_pair(unsigned r, int32_t v, int32_t s) {
  if (lsb_first) {
    emit_ri(zli, r, v);
    emit_ri(zli, r + 1, s);
  } else {
    emit_ri(zli, r, s);
    emit_ri(zli, r + 1, v);
  }
}

// The call of the stack-limit routine with the amount in register 24.  The
// routine is called, so the return address needs its save slot.
void call_stack_limit() {
  if (!reg_set_has(saved_regs, kRa)) {
    reg_set_add(saved_regs, kRa);
    if (!generate_again) {
      frame_size += 8;
      saved_regs_size += 8;
    }
  }
  emit_regmask(ilivereg, livereg_bit(24) | livereg_bit(25), 0);
  emit_a(zjal, stack_limit_bn, 0);
}

bool retypable(unsigned dtype) {
  switch (dtype) {
    case Rdt: case Adt: case Fdt: case Hdt: case Jdt: case Ldt: case Gdt: case Ndt: case Idt:
    case Kdt:
      return true;
    default:
      return false;
  }
}

// Stores the value in register src where node's value lives now: its spill
// temporary, or the register it was moved to.
void put_value(tree_node *node, unsigned src) {
  if (node->temp != 0) {
    temp_rec *t = lookup_temp(node->temp);
    gen_store(src, temp_offset(node->temp), t != nullptr ? t->size : 4);
  } else {
    move_to_dest(node->reg, src, node->u.Dtype);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Constants

void load_fp_literal(tree_node *node, unsigned target) {
  unsigned r = get_dest(node, target);
  emit_rfi(node->u.Dtype == Qdt ? zli_d : zli_s, r, constant_text(node->u.Constval));
}

eval_flow eval_uldc(tree_node *&node, unsigned target) {
  const Bcrec &u = node->u;
  unsigned dtype = u.Dtype;
  int32_t v = u.Constval.Ival;
  if (is_floating_type(dtype)) {
    load_fp_literal(node, target);
    return eval_flow::go_on;
  }
  if (dtype == Sdt && u.Length >= 5) {
    // A set wider than a word lives in the literal pool.
    int32_t label = add_to_pool(u, gen_label_id());
    unsigned r = get_dest(node, target);
    emit_rll(zla, r, label);
    return eval_flow::go_on;
  }
  bool wide = is_wide(dtype);
  int32_t s = dtype == Idt && v < 0 ? -1 : 0;  // the high word

  if (processing_args && basicint && olevel < 2 && wide) {
    // A 64-bit argument.
    if (v == 0) {
      if (opcode_arch == 0) {
        unsigned r = get_dest(node, target);
        load_pair(r, 0, 0);
      } else {
        zero_register(node);
      }
      return eval_flow::go_on;
    }
    unsigned r = get_dest(node, target);
    if (r == 4 || r == 6) {
      // The first register of an argument pair.
      if (lsb_first) {
        emit_ri(zli, r + 1, s);
        emit_ri(zli, r, v);
      } else {
        load_pair(r, v, s);
      }
    } else if (opcode_arch == 0) {
      // A pair of 32-bit registers needs both words wherever it lies.
      load_pair(r, v, s);
    } else {
      emit_ri(zli, r, v);
    }
    return eval_flow::go_on;
  }

  if (v == 0) {
    if (opcode_arch == 0 && wide) {
      unsigned r = get_dest(node, target);
      load_pair(r, 0, 0);
    } else {
      zero_register(node);
    }
    return eval_flow::go_on;
  }
  unsigned r = get_dest(node, target);
  if (wide && basicint && (r == 2 || opcode_arch == 0))
    load_pair(r, v, s);
  else
    emit_ri(zli, r, v);
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Addresses

eval_flow eval_ulda(tree_node *&node, unsigned target) {
  const Bcrec &u = node->u;
  if (u.Mtype != Mmt && u.Mtype != Pmt && u.Mtype != Smt)
    internal_error(5105, kModule, msg_lda_mtype);
  unsigned r = get_dest(node, target);
  if (u.Mtype == Smt)
    emit_ra(zla, r, u.I1, u.offset);
  else
    emit_rri(zaddu, r, frame_pointer, frame_offset(node));
  return eval_flow::go_on;
}

eval_flow eval_ulca(tree_node *&node, unsigned target) {
  int32_t label = add_to_pool(node->u, gen_label_id());
  unsigned r = get_dest(node, target);
  emit_rll(zla, r, label);
  return eval_flow::go_on;
}

eval_flow eval_ucg2(tree_node *&node, unsigned target) {
  unsigned r = get_dest(node, target);
  emit_rll(zla, r, node->op1->u.I1);
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Conditional value: op1 when it is 0, else op2.

eval_flow eval_ucg1(tree_node *&node, unsigned target) {
  tree_node *a = node->op1, *b = node->op2;
  unsigned dtype = node->u.Dtype;
  if (is_constant(a)) {
    if (a->u.Constval.Ival == 0) {
      zero_register(node);
    } else {
      eval(b, target);
      node->reg = b->reg;
      inc_usage(node->reg, uint16_t(node->ref_count - 1));
    }
    return eval_flow::go_on;
  }

  // The test against zero below looks at one register only; on a register
  // pair it would ignore the high word, so refuse rather than produce wrong
  // code.  What counts is the value: a comparison of two pairs is a truth
  // value in one register.
  if (pair_model(node) || pair_model(a)) {
    internal_error(5386, kModule, "cg1 on a 64-bit register pair is not supported");
  }
  int32_t join = gen_label_id();
  eval(a, xnoreg);
  unsigned r1 = reg(a);
  unsigned t;
  if (r1 < 32 && usage_count(r1) == 0 && is_available(r1)) {
    t = get_reg(r1, node, node->ref_count);
  } else {
    t = get_free_reg(node, node->ref_count);
    move_to_dest(t, r1, dtype);
  }
  node->reg = uint8_t(t);
  emit_rill(zbeq, r1, 0, join);
  eval(b, xnoreg);
  unsigned r2 = reg(b);
  if (node->temp == 0 && node->reg == t) {
    if (t != r2) move_to_dest(t, r2, dtype);
    define_label(join);
    return eval_flow::go_on;
  }
  // op2's evaluation took t away: the value was stored into a spill
  // temporary or copied into another register, on this path only.  The
  // branch reaches the join with the value still in t, so each path puts
  // its value where the node now lives.
  int32_t done = gen_label_id();
  put_value(node, r2);
  emit_ll(zb, done);
  define_label(join);
  put_value(node, t);
  define_label(done);
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Retyping: the same bits seen as another type.

eval_flow eval_utyp(tree_node *&node, unsigned target) {
  const Bcrec &u = node->u;
  if (!retypable(u.Dtype) || !retypable(u.Dtype2)) {
    internal_error(5395, kModule, msg_retyping);
  }
  eval(node->op1, xnoreg);
  unsigned r1 = reg(node->op1);
  bool to_fp = u.Dtype == Rdt;
  // The register says where the bits are, whatever the source type.
  bool from_fp = is_fp_reg(r1);
  if (!from_fp && to_fp) {
    unsigned r = get_dest(node, fp_target(target));
    emit_rr(zmtc1, r1, r);
  } else if (from_fp && !to_fp) {
    unsigned r = get_dest(node, gp_target(target));
    emit_rr(zmfc1, r, r1);
  } else if (r1 == 0) {
    zero_register(node);
  } else {
    // The same register holds the value under its new type, for every use
    // the node has.
    if (from_fp)
      get_fp_reg(r1, node, kind_of(u.Dtype), node->ref_count);
    else
      get_reg(r1, node, node->ref_count);
    node->reg = uint8_t(r1);
  }
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Stack pointer

eval_flow eval_uldsp(tree_node *&node, unsigned target) {
  unsigned r = get_dest(node, target);
  emit_rri(zaddiu, r, kSp, max_arg_build);
  return eval_flow::go_on;
}

eval_flow eval_ustsp(tree_node *&node, unsigned) {
  eval(node->op1, xnoreg);
  unsigned r = reg(node->op1);
  emit_rri(zsubu, kSp, r, max_arg_build);
  return eval_flow::go_on;
}

eval_flow eval_uaos(tree_node *&node, unsigned) {
  unsigned grow = reversed_stack ? zaddu : zsubu;
  bool limited = max_stack != -1;
  tree_node *amount = node->op1;
  if (is_constant(amount)) {
    int32_t n = amount->u.Constval.Ival;
    bool large = limited && int64_t(n) >= int64_t(max_stack) - 8;
    if (large) {
      get_reg(kLimitArg, nullptr, 1);
      emit_ri(zli, kLimitArg, n);
      free_reg(kLimitArg);
      call_stack_limit();
    }
    emit_rri(grow, kSp, kSp, n);
    // A small allocation touches its new top, so a stack overflow faults
    // here rather than somewhere below.
    if (limited && !large) emit_rob(zsw, 0, 0, kSp);
  } else {
    unsigned r;
    if (limited) {
      eval(amount, kLimitArg);
      move_to_dest(kLimitArg, reg(amount), amount->u.Dtype);
      call_stack_limit();
      r = kLimitArg;
    } else {
      eval(amount, xnoreg);
      r = reg(amount);
    }
    emit_rrr(grow, kSp, kSp, r);
  }
  if (proc_stack_check) {
    if (isa == 1) {
      emit_rri(ztltu, kSp, kStackLimit, 9);
    } else {
      int32_t ok = gen_label_id();
      emit_rrll(zbgeu, kSp, kStackLimit, ok);
      emit_i(zbreak, 9);
      define_label(ok);
    }
  }
  return eval_flow::go_on;
}
