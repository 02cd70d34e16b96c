// Register sets and the reorder tests over the current block's records.
#include "regsets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mipsinsn.h"
#include "platform/rt.h"

RegSet reg_mask[65], regf_mask[65], reg2_mask[65], reg4_mask[65];
int32_t frst_index;

namespace {

void add_bit(RegSet &s, unsigned r) {
  if (r >= 1 && r < 32) s.w[0] |= 1u << (31 - r);
  else if (r >= 32 && r < 64) s.w[1] |= 1u << (63 - r);
}

struct MaskTables {
  MaskTables() {
    for (unsigned r = 0; r <= 64; ++r) {
      if (r < 32) add_bit(reg_mask[r], r);
      add_bit(regf_mask[r], r);
      if (r < 64 && r % 2 == 0)
        for (unsigned k = r; k < r + 2; ++k) add_bit(reg2_mask[r], k);
      if (r < 64 && r % 4 == 0)
        for (unsigned k = r; k < r + 4; ++k) add_bit(reg4_mask[r], k);
    }
  }
};
const MaskTables kMaskTables;

// The single and double forms of the floating-point arithmetic, conversion
// and compare operations: every operation of fpops whose name has no ".e"
// (extended) part.
bool single_or_double_fp(unsigned op) {
  for (size_t i = 0; i < mips::kNumInsns; ++i) {
    const mips::Insn &in = mips::kInsns[i];
    if (in.mop != op) continue;
    const char *n = in.name;
    for (const char *p = std::strchr(n, '.'); p; p = std::strchr(p + 1, '.'))
      if (p[1] == 'e' && (p[2] == '\0' || p[2] == '.')) return false;
    return true;
  }
  return false;
}

OpSet make_delay_slot_ops() {
  OpSet s{};
  s.add_range(msll, msrav);
  s.add(mmfhi), s.add(mmflo);
  s.add_range(madd, mtne);        // three-register ALU and trap forms
  s.add_range(mdadd, mdsrav);     // doubleword add, subtract and shifts
  s.add_range(maddi, mdaddiu);    // immediate ALU and trap forms
  s.add_range(mlb, mlwc1);        // integer loads and stores, ll, lwc1
  s.add(msc);
  s.add(mswc1), s.add(mlwu), s.add(mld), s.add(msd), s.add(mldc1), s.add(msdc1);
  s.add_range(mldl, mscd);
  s.add(mmfc1), s.add(mmtc1), s.add(mcfc1), s.add(mctc1);
  s.add_range(mdmtc1, mdmfc2);
  s.add(mcache);
  for (unsigned op = madd_s; op < kNumOps; ++op)
    if ((op <= mc_ngt_e || (op >= mround_w_s && op <= mcvt_w_l) || op >= mmad_s) &&
        single_or_double_fp(op))
      s.add(op);
  return s;
}

OpSet make_no_trap_ops() {
  OpSet s{};
  s.add_range(msll, msrav);
  s.add(mmfhi), s.add(mmflo);
  for (unsigned op : {maddu, msubu, mand, mor, mxor, mnor, mslt, msltu, mdaddu, mdsubu}) s.add(op);
  s.add_range(mdsll, mdsrav);
  s.add_range(maddiu, mlui);
  s.add(mdaddiu);
  return s;
}

void write_index(rt::Text &out, int32_t v) { rt::write_integer(out, v, 12); }

bool is_hilo_op(unsigned op) { return op == mmult || op == mmultu || op == mdiv || op == mdivu; }

// The rules that hold for one instruction between two: after a multiply or
// divide no read of HI or LO, after a read of HI or LO no write of it.
bool hilo_conflict(unsigned a, unsigned b) {
  if (is_hilo_op(a)) return b == mmfhi || b == mmflo;
  if (a == mmfhi) return b == mmthi || is_hilo_op(b);
  if (a == mmflo) return b == mmtlo || is_hilo_op(b);
  return false;
}

// The two-instruction hazards of noconflict's far test.
bool far_conflict(const bb_inst &a, const bb_inst &b) {
  if (fpops.has(a.opcode) && fpops.has(b.opcode)) return true;
  return hilo_conflict(a.opcode, b.opcode);
}

}  // namespace

const OpSet delay_slot_ops = make_delay_slot_ops();
const OpSet no_trap_ops = make_no_trap_ops();

void trace_bool(bool value, int width) {
  const char *t = value ? "true" : "false";
  rt::write_string(rt::output(), t, std::strlen(t), size_t(width));
}

RegSet uses_of(int32_t i) {
  RegSet s{{0, 0}};
  set_uses(s, pinstruction(i));
  return s;
}

RegSet defs_of(int32_t i) {
  RegSet s{{0, 0}};
  set_defs(s, pinstruction(i));
  return s;
}

bool uses_or_defs(int32_t index, unsigned reg) {
  if (reg >= 64) return false;
  RegSet m = regf_mask[reg];
  return meets(uses_of(index), m) || meets(defs_of(index), m);
}

bool canswitch(int32_t ci, int32_t cj) {
  const bb_inst &a = pinstruction(ci), &b = pinstruction(cj);
  const unsigned oa = a.opcode, ob = b.opcode;
  const RegSet da = defs_of(ci), db = defs_of(cj);
  bool ok = true;
  if (meets(da, uses_of(cj)) || meets(db, uses_of(ci)) || meets(da, db)) ok = false;
  else if ((hilo_defs.has(oa) && hilo_uses.has(ob)) || (hilo_defs.has(ob) && hilo_uses.has(oa)) ||
           (hilo_defs.has(oa) && hilo_defs.has(ob)))
    ok = false;
  else if ((fp_control_ops.has(ob) && (fpops.has(oa) || fp_control_ops.has(oa))) ||
           (fp_control_ops.has(oa) && (fpops.has(ob) || fp_control_ops.has(ob))))
    ok = false;
  else if ((loadops.has(oa) && storeops.has(ob)) || (storeops.has(oa) && loadops.has(ob)) ||
           (storeops.has(oa) && storeops.has(ob))) {
    if (a.base_reg == b.base_reg) {
      if (std::abs(a.immediate - b.immediate) < 4) ok = false;
    } else if (!in_knownregs(a.base_reg) || !in_knownregs(b.base_reg)) {
      ok = false;
    }
  }
  if (ok) {
    if (is_branch_or_jump(ob)) {
      if ((fpops.has(oa) && (fp_hack_flag == 2 || fp_hack_flag == 4)) || loadops.has(oa) ||
          (fp_branch_ops.has(ob) && fp_compare_ops.has(oa)) || (realdelays && fpops.has(oa)))
        ok = false;
    } else if (c0_ops.has(oa) && c0_ops.has(ob)) {
      ok = false;
    }
  }
  if (tracereorder) {
    rt::Text &out = rt::output();
    rt::write_string(out, "canswitch: ci,cj,result");
    write_index(out, ci);
    write_index(out, cj);
    trace_bool(ok, 6);
    rt::writeln(out);
  }
  return ok;
}

bool all_swaps_ok(int32_t a, int32_t from, int32_t to) {
  // A procedure entry point takes the text address where it is written: an
  // instruction moved across it would change where the procedure starts.
  for (int32_t k = from; k <= to; ++k) {
    const bb_inst &r = pinstruction(k);
    if (r.is_pseudo() && (r.pseudo_kind() == 1 || r.pseudo_kind() == 10)) return false;
  }
  for (int32_t k = from; k <= to; ++k)
    if (!(to < a ? canswitch(k, a) : canswitch(a, k))) return false;
  return true;
}

bool noconflict(int32_t i0, int32_t j0, bool far) {
  int32_t i = i0, j = j0;
  // Pseudo records make no word, so they are looked through like the nops.
  auto skip = [](const bb_inst &r) { return r.opcode == mnop || r.is_pseudo(); };
  while (i > 0 && skip(pinstruction(i))) --i;
  while (j <= bbindex && skip(pinstruction(j))) ++j;
  bool ok = true;
  // Record 0 lies before the block: it was written with the block before
  // and its hazards were settled there.
  if (j <= bbindex && i >= 1) {
    const bb_inst &a = pinstruction(i), &b = pinstruction(j);
    if (a.hazard) {
      if (loadops.has(a.opcode)) {
        if (a.opcode == mctc1) ok = !fpops.has(b.opcode);
        else ok = !meets(defs_of(i), uses_of(j));
      } else if (fp_hack_flag == 2 && fpops.has(a.opcode)) {
        ok = !(fpops.has(b.opcode) || gp_fp_moves.has(b.opcode));
      } else if (hilo_conflict(a.opcode, b.opcode) ||
                 (a.opcode >= mtlbr && a.opcode <= mtlbp && b.opcode == mmfc0)) {
        ok = false;
      }
    }
    if (fp_compare_ops.has(a.opcode) && fp_branch_ops.has(b.opcode)) ok = false;
    if (ok && far && i != j + 1) {
      if (i > 1 && pinstruction(i - 1).hazard && far_conflict(pinstruction(i - 1), b)) ok = false;
      else if (j < bbindex && a.hazard && far_conflict(a, pinstruction(j + 1))) ok = false;
    }
  }
  if (tracereorder) {
    rt::Text &out = rt::output();
    rt::write_string(out, "noconflict: i,j,result");
    write_index(out, i0);
    write_index(out, j0);
    trace_bool(ok, 6);
    rt::writeln(out);
  }
  return ok;
}

void swapbb(int32_t i, int32_t j) {
  if (reorder) {
    rt::Text &out = rt::output();
    rt::write_string(out, "swapbb: i,j");
    write_index(out, i);
    write_index(out, j);
    rt::writeln(out);
  }
  bb_inst t = pinstruction(i);
  pinstruction(i) = pinstruction(j);
  pinstruction(j) = t;
}

bool fits_delay_slot(const bb_inst &r) {
  if (r.is_pseudo() || !delay_slot_ops.has(r.opcode)) return false;
  return !((fp_hack_flag == 2 || fp_hack_flag == 3) && (fpops.has(r.opcode) || gp_fp_moves.has(r.opcode)));
}

bool eligibleinbranch(int32_t i, bool allow_relocation) {
  const bb_inst &r = pinstruction(i);
  if (r.is_pseudo()) return false;
  if (r.rld_index && !allow_relocation) return false;
  if (!r.op_movable && (frst_index == 0 || i != frst_index)) return false;
  return fits_delay_slot(r);
}

namespace {

// Per record of the current block: 1 when it keeps its place.  Both tables
// keep their room from block to block.
std::vector<uint8_t> pinned_at;
std::vector<int32_t> record_of_word;  // word number in the block -> record
int32_t closing_slot = 0;             // the closing transfer's delay slot, 0 none

bool makes_word(const bb_inst &r) { return !r.is_pseudo() && !is_placeholder(r); }

void pin(int32_t from, int32_t to) {
  for (int32_t k = std::max(from, int32_t(1)); k <= to && k <= bbindex; ++k) pinned_at[size_t(k)] = 1;
}

}  // namespace

void find_pinned_records() {
  pinned_at.assign(size_t(std::max(bbindex, int32_t(0))) + 1, 0);
  record_of_word.clear();
  closing_slot = 0;
  int32_t last_record = 0;  // the last record that is not a pseudo record
  for (int32_t k = 1; k <= bbindex; ++k) {
    const bb_inst &r = pinstruction(k);
    if (r.is_pseudo()) continue;
    last_record = k;
    if (makes_word(r)) record_of_word.push_back(k);
  }
  int32_t word = -1;  // the word number of record k
  for (int32_t k = 1; k <= bbindex; ++k) {
    const bb_inst &r = pinstruction(k);
    if (makes_word(r)) ++word;
    if (r.is_pseudo() || !is_branch_or_jump(r.opcode)) continue;
    int32_t slot = 0;
    for (int32_t d = k + 1; d <= bbindex && !slot; ++d)
      if (!pinstruction(d).is_pseudo()) slot = d;
    pin(k, k);
    if (slot == 0 || slot == last_record) closing_slot = slot;
    else pin(slot, slot);
    // A displacement without a target symbol counts words of this block.
    if (r.symbol == 0 && branchops.has(r.opcode)) {
      const int64_t target = int64_t(word) + 1 + int16_t(r.word & 0xffff);
      const int64_t words = int64_t(record_of_word.size());
      if (target >= int64_t(word) + 1) {
        pin(k, target < words ? record_of_word[size_t(target)] - 1 : bbindex);
      } else {
        pin(target >= 0 ? record_of_word[size_t(target)] : 1, std::max(k, slot));
      }
    }
  }
}

bool is_pinned(int32_t i) { return i >= 1 && size_t(i) < pinned_at.size() && pinned_at[size_t(i)] != 0; }

bool may_move(int32_t from, int32_t to) {
  if (is_pinned(from) || is_pinned(to)) return false;
  if (to == closing_slot && closing_slot != 0) {
    const bb_inst &r = pinstruction(from);
    return r.opcode == mnop || fits_delay_slot(r);
  }
  if (from == closing_slot && closing_slot != 0) {
    const bb_inst &r = pinstruction(to);
    return r.opcode == mnop || fits_delay_slot(r);
  }
  return true;
}

bool no_trap(int32_t i) {
  const bb_inst &r = pinstruction(i);
  if (r.is_pseudo()) return false;
  return no_trap_ops.has(r.opcode) || (loadops.has(r.opcode) && in_knownregs(r.base_reg));
}
