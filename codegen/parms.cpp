#include "parms.h"

#include "eval.h"
#include "frame.h"
#include "globals.h"
#include "regs.h"

namespace {

// Callee-saved double-precision slots when the allocator may hand them out.
constexpr int32_t kSavedFpSlots = 6;

int32_t round_up(int32_t n, int32_t m) { return int32_t((int64_t(n) + m - 1) / m * m); }

// Bytes the saves of `length` bytes of general registers take: words with
// 32-bit saves; with 64-bit saves (sd) every register takes 8, a variable
// of up to 8 bytes sits in one register.
int32_t gp_bytes(int32_t length, bool variable) {
  if (length <= 0) return 0;
  if (basicint) return round_up(length, 4);
  return variable ? round_up(length, 8) : 2 * round_up(length, 4);
}

}  // namespace

int32_t get_saved_regs_size(const tree_node *ent) {
  int64_t size = 0;
  int32_t f = kSavedFpSlots;
  for (const tree_node *s = ent != nullptr ? ent->next : nullptr; s != nullptr; s = s->next) {
    unsigned opc = s->u.Opc;
    if (opc == Uend || opc == Ulod || opc == Ustp || opc == Ustr) break;
    if (opc == Uvreg && s->u.offset2 != -1) {
      unsigned r = unsigned(s->u.offset2 / 4);
      if (is_saved_reg(r)) size += is_floating_type(s->u.Dtype) ? 8 : gp_bytes(s->u.Length, true);
    } else if (opc == Udef && s->u.Mtype == Tmt && !pseudo_leaf) {
      // The return address; a slot of 8 bytes whatever the register width.
      size += 8;
    } else if (opc == Uregs && s->u.I1 == 2) {
      size += gp_bytes(s->u.Length, false);
    } else if (opc == Uregs && s->u.I1 == 4) {
      int32_t k = int32_t((int64_t(s->u.Length) + 7) / 8);
      if (k < 0) k = 0;
      size += 8 * int64_t(k);
      f -= k;
    }
  }
  if ((ufsa || ufsm) && f > 0) size += 8 * int64_t(f);
  if (size == 0) return 0;
  return int32_t((size + 8 + 7) / 8 * 8);
}

void home_parms(int32_t v) {
  bool stop = false;
  for (tree_node *p = pdefs; p != nullptr && !stop; p = p->next) {
    if (p->u.Lexlev == 2) continue;
    if (!pass_in_reg(p)) break;
    unsigned r = parm_reg(p);
    if (is_fp_reg(r)) {
      reg_set_add(saved_regs, r);
      if (p->u.Length >= 5) reg_set_add(saved_regs, r + 1);
      continue;
    }
    int64_t words = (int64_t(p->u.Length) + 3) / 4;
    for (int64_t w = 0; w < words && !stop; ++w, ++r) {
      reg_set_add(saved_regs, r);
      stop = !is_parm_reg(r);  // the rest travels in memory
    }
  }
  if (v != -1)
    for (int64_t r = int64_t(v) + 4; r <= 3 + int64_t(n_parm_regs); ++r)
      if (r >= 0) reg_set_add(saved_regs, unsigned(r));
}

void unhome_parms() {
  for (int64_t r = 4; r <= 3 + int64_t(n_parm_regs); ++r) reg_set_remove(saved_regs, unsigned(r));
}
