// Calls, parameters and register variables.
#include "calls.h"

#include <string_view>

#include "blockmove.h"
#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "frame.h"
#include "globals.h"
#include "loadstore.h"
#include "overlap.h"
#include "pairmove.h"
#include "regs.h"

reg_set pmov_regs;

namespace {

constexpr unsigned kSp = 29;
constexpr unsigned kFirstParmReg = 4;

// The front end's language code for C (ucode option 0).  C widens a char
// or short argument in the caller, so the callee narrows what arrives in
// a register to the type it declared.
constexpr int32_t kLanguageC = 3;

// Registers 28, 29 and 30 are live across every call.
constexpr uint32_t kCallPreserved = 0x0000000eu;

bool is_call(unsigned opc) { return opc == Ucup || opc == Uicuf || opc == Ucia; }

bool is_double_word_int(unsigned dtype) { return dtype == Idt || dtype == Kdt; }

// Register memory (u.offset of an Rmt operand, u.offset2 of a register
// home) as a register number; 64 for anything that names no register.
unsigned register_of(int32_t offset) {
  if (offset < 0 || offset / 4 >= int32_t(xnoreg)) return xnoreg;
  return unsigned(offset / 4);
}

// Notes r, and its second half when the value takes 8 bytes, in the
// `.livereg` masks of the call being built.
void mark_live(unsigned r, bool two) {
  if (r >= xnoreg) return;
  uint32_t &mask = is_fp_reg(r) ? call_fp_mask : call_gp_mask;
  mask |= livereg_bit(r);
  if (two && r % 32 != 31) mask |= livereg_bit(r + 1);
}

// An argument that travels in memory: stored into its slot of the
// outgoing argument area.
void store_argument(tree_node *node) {
  const Bcrec &u = node->u;
  eval(node->op1, xnoreg);
  unsigned r1 = reg(node->op1);
  bool wide = u.Length >= 5;
  if (is_fp_reg(r1)) {
    emit_rob(wide ? zs_d : zs_s, r1, u.offset, kSp);
  } else if (wide && opcode_arch == 0) {
    // A 64-bit value in a register pair: the word at the lower address
    // is in the first register.
    emit_rob(zsw, r1, u.offset, kSp);
    emit_rob(zsw, r1 + 1, int32_t(uint32_t(u.offset) + 4u), kSp);
  } else {
    emit_rob(wide ? zsd : zsw, r1, u.offset, kSp);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Argument registers loaded from the argument area

void clear_pmov_regs() { reg_set_clear(pmov_regs); }

void save_pmov_reg(unsigned r) { reg_set_add(pmov_regs, r); }

void load_pmov_regs() {
  if (reg_set_empty(pmov_regs)) return;
  for (int64_t r = kFirstParmReg; r <= 3 + int64_t(n_parm_regs) && r < 32; ++r)
    if (reg_set_has(pmov_regs, unsigned(r))) emit_rob(zlw, unsigned(r), int32_t(4 * r - 16), kSp);
}

// ---------------------------------------------------------------------------
// Argument lists and calls

eval_flow eval_umst(tree_node *&node, unsigned) {
  processing_args = true;
  call_gp_mask = 0;
  call_fp_mask = 0;
  clear_pmov_regs();
  if (node->u.I1 != 0) emit_ri(zsubu, kSp, max_arg_build);
  // Arguments that reach their registers through register stores.
  for (const tree_node *s = node->next; s != nullptr && !is_call(s->u.Opc); s = s->next) {
    if (s->u.Opc == Ustr && s->u.Mtype == Rmt)
      mark_live(register_of(s->u.offset), s->u.Length == 8);
    else if (s->u.Opc == Urpar && s->u.offset2 != -1)
      mark_live(parm_reg(s), s->u.Length == 8);
  }
  return eval_flow::go_on;
}

eval_flow eval_upar(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  unsigned r = parm_reg(node);
  if (r == xnoreg) {
    store_argument(node);
    return eval_flow::go_on;
  }
  eval(node->op1, r);
  if (is_double_word_int(u.Dtype) && basicint) {
    unsigned r1 = reg(node->op1);
    if (opcode_arch == 0)
      move_two_regs(r, r1);
    else
      move_dreg_to_regs(r, r1);
  } else {
    move_to_dest(r, reg(node->op1), u.Dtype);
  }
  mark_live(r, u.Length == 8);
  return eval_flow::go_on;
}

eval_flow eval_urpar(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  // A 64-bit argument already in its register is split into the pair the
  // callee expects.
  if (olevel >= 2 && is_double_word_int(u.Dtype) && basicint && opcode_arch == 1) {
    unsigned r = parm_reg(node);
    if (r == 4 || r == 6) move_dreg_to_regs(r, r);
  }
  return eval_flow::go_on;
}

eval_flow eval_upmov(tree_node *&node, unsigned) {
  eval_mov(node);
  // The words of the copy that the callee expects in argument registers
  // are loaded from the area right before the call.
  const Bcrec &u = node->u;
  int64_t d = int64_t(u.offset) - first_pmt_offset;
  if (d < 0) d = -d;
  for (int64_t w = d; w < d + u.Length; w += 4) {
    int64_t r = w / 4 + kFirstParmReg;
    if (r >= 32 || !is_parm_reg(unsigned(r))) break;
    save_pmov_reg(unsigned(r));
    mark_live(unsigned(r), false);
  }
  return eval_flow::go_on;
}

eval_flow eval_umpmv(tree_node *&node, unsigned) {
  eval_mov(node);
  return eval_flow::go_on;
}

eval_flow eval_ucup(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  check_no_used();
  load_pmov_regs();
  emit_regmask(ilivereg, call_gp_mask | kCallPreserved, call_fp_mask);
  if (u.Mtype == Amt)
    tail_call_symbol = u.I1;  // the procedure's end jumps there
  else
    emit_a(zjal, u.I1, 0);
  processing_args = false;
  return eval_flow::go_on;
}

eval_flow eval_uicuf(tree_node *&node, unsigned) {
  emit_regmask(ilivereg, call_gp_mask | kCallPreserved, call_fp_mask);
  eval(node->op1, xnoreg);
  unsigned r = reg(node->op1);
  check_no_used();
  load_pmov_regs();
  emit_r(zjal, r);
  processing_args = false;
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Register variables

void save_vreg(const tree_node *node) {
  const Bcrec &u = node->u;
  unsigned r = register_of(u.offset2);
  if (r >= xnoreg) return;
  bool fp = is_fp_reg(r);
  if (is_saved_reg(r)) {
    reg_set_add(saved_regs, r);
    if (u.Length >= 5 || is_floating_type(u.Dtype)) reg_set_add(saved_regs, r + 1);
    // A callee-saved floating-point register the allocator may hand out
    // (-ufsm) now holds the variable.
    if (fp && is_available(r)) remove_from_fp_free_list(r, d_reg);
    return;
  }
  reg_set_remove(saved_regs, r);
  if (fp) {
    reg_set_remove(saved_regs, r + 1);
    remove_from_fp_free_list(r, d_reg);
    return;
  }
  remove_from_free_list(r);
  if (u.Length >= 5 && r + 1 < 32) {
    reg_set_remove(saved_regs, r + 1);
    remove_from_free_list(r + 1);
  }
}

unsigned pass_in_register(const tree_node *node) {
  for (const tree_node *p = pdefs; p != nullptr; p = p->next)
    if (overlap(p->u.offset, p->u.Length, node->u.offset, node->u.Length)) return parm_reg(p);
  return xnoreg;
}

void load_parm_vreg(tree_node *node) {
  const Bcrec &u = node->u;
  unsigned r = register_of(u.offset2);
  if (r >= xnoreg) return;
  unsigned p = pass_in_register(node);
  if (p == xnoreg) {
    loadstore(lsopc(load_table, node, r), node, r, 0);
    return;
  }
  if (is_double_word_int(u.Dtype) && u.Length == 8 && opcode_arch == 0 && !is_fp_reg(r) && !is_fp_reg(p))
    move_two_regs(r, p);  // both halves of the pair
  else
    move_to_dest(r, p, u.Dtype);
  int32_t len = u.Length;
  if (source_language == kLanguageC && len >= 1 && len < 4 && !is_fp_reg(r)) {
    int32_t bits = 8 * len;
    if (u.Dtype == Jdt) {
      emit_rri(zsll, r, r, 32 - bits);
      emit_rri(zsra, r, r, 32 - bits);
    } else {
      emit_rri(zand, r, r, int32_t((1u << bits) - 1));
    }
  }
}

eval_flow eval_uvreg(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  if (u.offset2 == -1 || node->ref_count2 == 0) return eval_flow::go_on;
  save_vreg(node);
  if (u.Mtype == Pmt) load_parm_vreg(node);
  if (glevel != 0 && glevel != 3 && u.Lexlev == 0)
    emit_vreg(register_of(u.offset2), u.offset, entry_point_index);
  return eval_flow::go_on;
}

void gen_regs(const tree_node *node) {
  const Bcrec &u = node->u;
  if (u.offset < 0) return;
  int64_t first = u.offset / 4;
  int64_t last = first + u.Length / 4 - 1;
  if (last >= int64_t(xnoreg)) last = xnoreg - 1;
  switch (u.I1) {
    case 1:  // general registers the callees may change
      for (int64_t r = first; r <= last; ++r) {
        reg_set_remove(saved_regs, unsigned(r));
        if (!in_parm_regs(unsigned(r))) remove_from_free_list(unsigned(r));
      }
      break;
    case 2:  // callee-saved, general and floating
    case 4:
      for (int64_t r = first; r <= last; ++r) {
        reg_set_add(saved_regs, unsigned(r));
        if (reg_set_has(palvin_fp_callee_saved, unsigned(r))) {
          reg_set_remove(palvin_fp_callee_saved, unsigned(r));
          remove_from_fp_free_list(unsigned(r), no_reg);
        }
      }
      break;
    case 3:  // floating registers the callees may change, by pairs
      for (int64_t r = first; r <= last; r += 2) {
        reg_set_remove(saved_regs, unsigned(r));
        reg_set_remove(saved_regs, unsigned(r + 1));
        if (!in_parm_regs(unsigned(r))) remove_from_fp_free_list(unsigned(r), d_reg);
      }
      break;
    default:
      break;
  }
}

eval_flow eval_uregs(tree_node *&node, unsigned) {
  gen_regs(node);
  return eval_flow::go_on;
}
