// Delay-slot filling and the local rewrites of the classic reorganizer: each
// move of a record in the block buffer is checked by the reorder tests.
#include "reorg.h"

#include <algorithm>
#include <cstring>

#include "bbinst.h"
#include "blocks.h"
#include "branchopt.h"
#include "directives.h"
#include "platform/rt.h"
#include "regsets.h"
#include "symbols.h"
#include "writeback.h"

namespace {

void trace(const char *text, int32_t value, bool with_value = true) {
  if (!tracereorder) return;
  rt::Text &out = rt::output();
  rt::write_string(out, text, std::strlen(text), 0);
  if (with_value) rt::write_integer(out, value, 0);
  rt::writeln(out);
}

int32_t s16(int32_t v) { return int16_t(uint16_t(v & 0xffff)); }

bool same_set(const RegSet &a, const RegSet &b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1]; }

}  // namespace

bool bubble_if_we_can(int32_t i) {
  if (i == 1) return true;
  // Records 1..i-1 move down together, so what keeps its place among them
  // stays whole; record i itself must not be one of those places.
  find_pinned_records();
  if (is_pinned(i)) return false;
  if (!all_swaps_ok(i, 1, i - 1)) return false;
  if (!noconflict(i - 1, i + 1, false)) return false;
  const bb_inst moving = pinstruction(i);
  for (int32_t k = i; k > 1; --k) pinstruction(k) = pinstruction(k - 1);
  pinstruction(1) = moving;
  find_pinned_records();
  trace("bubble_if_we_can: ", i);
  return true;
}

void reorderinstr() {
  if (bbindex <= 0) return;
  // An instruction at the top of the block may later go into the previous
  // block's trailing nop or a branch slot before the block.
  const int32_t n = std::min(bbindex - 1, int32_t(5));
  bool moved = false;
  if (last_bb.slot_fill)
    for (int32_t i = 1; i <= n && !moved; ++i)
      if (eligibleinbranch(i, true) && pinstruction(i).reg1 == 1 && bubble_if_we_can(i)) moved = true;
  for (int32_t i = 1; i <= n && !moved; ++i)
    if (eligibleinbranch(i, false) && bubble_if_we_can(i)) moved = true;
  if (bbindex < 2) return;

  find_pinned_records();
  for (int32_t i = bbindex; i >= 2; --i) {
    if (!is_placeholder(pinstruction(i))) continue;
    if (i != bbindex && pinstruction(i - 1).opcode == mnop) continue;
    trace("global i=", i);
    if (i != bbindex && noconflict(i - 1, i + 1, true)) continue;
    bool filled = false;
    for (int32_t j = i - 2; j >= std::max(int32_t(1), i - 15); --j) {
      const bb_inst &r = pinstruction(j);
      if (r.opcode == mnop || !r.op_movable) continue;
      if (may_move(j, i) && noconflict(i - 1, j, true) && noconflict(j, i + 1, false) &&
          all_swaps_ok(j, j + 1, i - 1)) {
        swapbb(i, j);
        filled = true;
        break;
      }
    }
    if (filled) continue;
    trace("movingdown", 0, false);
    for (int32_t s = i;;) {
      if (s != bbindex && noconflict(s - 1, s + 1, true)) break;
      int32_t found = 0;
      for (int32_t k = s + 1; k <= std::min(bbindex, s + 15); ++k) {
        const bb_inst &r = pinstruction(k);
        if (r.opcode == mnop || !r.op_movable) continue;
        if (may_move(k, s) && noconflict(s - 1, k, false) && (k == s + 1 || noconflict(k, s + 1, false)) &&
            all_swaps_ok(k, s + 1, k - 1)) {
          found = k;
          break;
        }
      }
      if (!found) break;
      swapbb(found, s);
      s = found;
    }
  }
}

void do_at_compression() {
  BlockDesc *prev = last_bb.desc;
  if (!last_bb.slot_fill || !prev || bbindex < 1) return;
  if (!eligibleinbranch(1, true) || !no_trap(1)) return;
  const bb_inst &first = pinstruction(1);
  // On the branch's taken path the word must do nothing but set $at.
  if (first.reg1 != 1 || !same_set(defs_of(1), reg_mask[1])) return;
  find_pinned_records();
  if (is_pinned(1)) return;
  // The nop must be the one word after the branch or load: a further nop
  // a hazard needs there is not a slot.
  if (seg_ic[0] != prev->end + 4 || prev->before_at != prev->end - 4) return;
  if (meets(uses_of(1), last_bb.loads)) return;
  // A far branch's stub could not take the word out of a slot that a label
  // is bound to (see gen_br_patch).
  if (block_binds_label(bbindex) && changes_branch_operand(first.word, branch_word_at(prev->end - 4)))
    return;
  if (profileflag == 3) return;
  seg_ic[0] = prev->end;
  prev->slot_is_nop = false;
  prev->last_defines = defs_of(1);
  ++opts.count[kAtCompression];
  deferred_line_no = -1;
}

void do_autoinc_load(int32_t n) {
  find_pinned_records();
  for (int32_t k = n - 1; k >= 2; --k) {
    bb_inst &load = pinstruction(k);
    if (load.is_pseudo() || opcodeformat[load.opcode] != loadstore || !loadops.has(load.opcode) ||
        load.rld_index)
      continue;
    if (!is_placeholder(pinstruction(k + 1))) continue;
    const unsigned b = load.base_reg;
    if (load.reg1 == b) continue;
    int32_t j = k - 1;
    while (j >= 1 && !uses_or_defs(j, b)) --j;
    if (j < 1) continue;
    const bb_inst &inc = pinstruction(j);
    if (inc.opcode == maddiu && inc.reg1 == b && inc.reg2 == b && inc.op_movable && !inc.rld_index &&
        may_move(j, k + 1) && all_swaps_ok(j, j + 1, k - 1) && (j == 1 || noconflict(j - 1, j + 1, false))) {
      const int32_t d = s16(load.immediate) + s16(inc.immediate);
      if (d >= -32768 && d <= 32767) {
        load.immediate = d;
        load.word = (load.word & 0xffff0000u) | (uint32_t(d) & 0xffffu);
        swapbb(j, k + 1);
        ++opts.count[kAutoincLoad];
      }
    }
    return;
  }
}

void do_autoinc_branch(int32_t n) {
  if (n < 1) return;
  int32_t i = n;
  while (pinstruction(i).opcode == mnop && i > 1) --i;
  if (i == n || !pinstruction(i + 1).op_movable) return;
  bb_inst &br = pinstruction(i);
  // Only a branch or jump reads its register in bits 21-25 and has a delay
  // slot behind it; a load before a trailing load-delay nop does not.
  if (!is_branch_or_jump(br.opcode)) return;
  const unsigned r = br.reg2;
  int32_t k = i - 1;
  while (k >= 1 && !uses_or_defs(k, r)) --k;
  if (k < 1) return;
  const bb_inst &copy = pinstruction(k);
  find_pinned_records();
  if (copy.opcode == maddu && copy.reg1 == r && copy.reg3 == 0 && br.reg2 != br.reg3 && may_move(k, i + 1) &&
      all_swaps_ok(k, k + 1, i - 1) && copy.op_movable && (k == 1 || noconflict(k - 1, k + 1, false))) {
    br.reg2 = copy.reg2;
    br.word = (br.word & ~(31u << 21)) | regnum(copy.reg2) << 21;
    swapbb(k, i + 1);
    ++opts.count[kAutoincB];
  }
}
