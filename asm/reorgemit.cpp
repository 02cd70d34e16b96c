// The classic reorganizer's block writer: pseudo records, instruction words
// with their relocations, branch displacements and line entries, and the
// nops the pipeline hazards need (reported instead in no-reorder mode).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "alias.h"
#include "bbinst.h"
#include "blocks.h"
#include "branchopt.h"
#include "diag.h"
#include "directives.h"
#include "listing.h"
#include "platform/rt.h"
#include "regsets.h"
#include "reloc.h"
#include "reorg.h"
#include "symbols.h"
#include "writeback.h"

int32_t deferred_line_no = -1;
bool delayinlastbb;

namespace {

OpSet make_delayed_load_ops() {
  OpSet s{};
  for (unsigned op : {mlb, mlh, mlwl, mlw, mlbu, mlhu, mlwr, mlwc1, mlwc2, mlwc3, mld, mldc1, mldc2,
                      mcfc1, mctc1})
    s.add(op);
  s.add_range(mmfc0, mmfc3);
  s.add_range(mmtc0, mmtc3);
  s.add_range(mcfc0, mctc3);
  s.add_range(mtlbr, mtlbp);
  return s;
}

OpSet make_set(std::initializer_list<unsigned> ops) {
  OpSet s{};
  for (unsigned op : ops) s.add(op);
  return s;
}

bool is_mult(unsigned op) { return op == mmult || op == mmultu; }
bool is_div(unsigned op) { return op == mdiv || op == mdivu; }

// Stores one word at the text location, which is first rounded to a word
// boundary: text data of odd length may lie before it.
int32_t store_word(uint32_t word) {
  align(0, 4);
  const int32_t loc = seg_ic[0];
  target_codec().w32(segment_bytes(0, loc, 4), word);
  seg_ic[0] = loc + 4;
  return loc;
}

void line_entry(int32_t file, int32_t address, int32_t line) {
  if (file >= 0) st_pseudo(5, file, address, line, 0, debugflag);
}

// The branch of record i to its target symbol: a forward reference while
// the label is not bound, else the displacement, or a jump when it is too
// far.  Called with the text location already at the branch's word.
void do_handle_branchop(int32_t i) {
  bb_inst &r = pinstruction(i);
  Symbol &s = sym(r.symbol);
  const char *name = s.name && *s.name ? s.name : "??";
  const int32_t loc = seg_ic[0];
  if (!s.defined) {
    try {
      add_forward_ref(s, loc);
    } catch (const std::bad_alloc &) {
      new_error();
      ostrel_exit(1);
    }
    if (tracereorder) {
      rt::Text &out = rt::output();
      rt::write_string(out, "fill branch ");
      rt::write_string(out, name);
      rt::write_string(out, " at ");
      rt::write_integer(out, loc / 4, 0);
      rt::write_string(out, " defined:");
      trace_bool(false, 0);
      rt::writeln(out);
    }
    return;
  }
  uint32_t image[1];
  target_codec().w32(image, r.word);
  const uint32_t pattern = plat::ub32(image);  // the word as it lies in the image
  const int res = set_branch_target(r.word, s.value - loc - 4);
  if (res == 0) return;
  const int32_t target = r.symbol;
  r.opcode = mj;
  r.reg1 = r.reg2 = r.reg3 = 64;
  r.immediate = 0;
  setrld(target, kJmpRld, i);
  if (res == 2) {
    oldpattern = pattern;
    build_br_patch(oldpattern, loc, target);
    r.symbol = 0;
  }
  if (tracereorder) {
    rt::Text &out = rt::output();
    rt::write_string(out, "backward branch at word ");
    rt::write_integer(out, loc / 4, 0);
    rt::write_string(out, " becomes jump to ");
    rt::write_string(out, name);
    rt::writeln(out);
  }
}

// The last instruction of the block, past a trailing placeholder: what the
// next block's first instruction would follow if it moved up.
int32_t last_real_instruction() {
  for (int32_t i = bbindex; i >= 1; --i) {
    const bb_inst &r = pinstruction(i);
    if (!r.is_pseudo() && !is_placeholder(r)) return i;
  }
  return 0;
}

// The last record that is not a pseudo record, a placeholder included.
int32_t last_record() {
  for (int32_t i = bbindex; i >= 1; --i)
    if (!pinstruction(i).is_pseudo()) return i;
  return 0;
}

int32_t previous_instruction(int32_t i) {
  for (int32_t k = i - 1; k >= 1; --k)
    if (!pinstruction(k).is_pseudo()) return k;
  return 0;
}

// The first record after i that makes a word.
int32_t next_real(int32_t i) {
  int32_t j = i + 1;
  while (j <= bbindex && (is_placeholder(pinstruction(j)) || pinstruction(j).is_pseudo())) ++j;
  return j;
}

}  // namespace

const OpSet delayed_load_ops = make_delayed_load_ops();
const OpSet fp_reg_readers = make_set({mswc1, msdc1, mmfc1});
const OpSet mult_div_stop = make_set({mmfhi, mmflo, mmult, mmultu, mdiv, mdivu});

void reset_reorg() {
  deferred_line_no = -1;
  delayinlastbb = false;
}

void flush_line_no() {
  if (deferred_line_no == -1) return;
  st_pseudo(5, currentfile, seg_ic[0], deferred_line_no, 0, debugflag);
  deferred_line_no = -1;
}

void postbberror(const char *message, int32_t first, int32_t last, int severity) {
  if (severity >= kWarning && nowarnflag) return;
  currentline = pinstruction(first).line;
  posterror(message, "", severity);
  for (int32_t k = first; k <= last; ++k)
    if (!pinstruction(k).is_pseudo()) disasm_text(stderr, -1, pinstruction(k).word, false);
  std::fflush(stderr);
}

void nops_to_textseg(int32_t count, int32_t i, int32_t j) {
  if (count <= 0) return;
  if (!reorderflag) {
    if (i != bbindex) postbberror("nop required", i, j, kWarning);
    return;
  }
  const bb_inst &r = pinstruction(i);
  for (int32_t c = 0; c < count; ++c) {
    const int32_t loc = store_word(0);
    ++nopsremaining;
    if (i == bbindex && c == count - 1) {
      // The entry waits for the next word: a following block may move its
      // first instruction over this nop.
      if (currentfile >= 0) deferred_line_no = r.line;
    } else if (currentfile >= 0) {
      line_entry(r.file, loc, r.line);
    }
  }
}

void do_fp_op(int32_t i) {
  const int32_t at = (seg_ic[0] + 3) & ~3;
  if (at % 16) nops_to_textseg((16 - at % 16) / 4, i, i);
}

void need_multiple_delays(int32_t j, int32_t n, const OpSet &set, int32_t &pending) {
  int32_t k = j;
  for (; k <= bbindex && n > 0 && !set.has(pinstruction(k).opcode); ++k) {
    bb_inst &r = pinstruction(k);
    if (is_placeholder(r) || r.is_pseudo()) continue;
    if (k == bbindex - 1 && is_branch_or_jump(r.opcode)) {
      const int32_t need = set.has(pinstruction(bbindex).opcode) ? n : n - 1;
      r.nops_before = int16_t(std::max<int32_t>(r.nops_before, need));
      return;
    }
    n = std::max(n - (r.nops_before + 1), int32_t(0));
  }
  if (k <= bbindex) pinstruction(k).nops_before = int16_t(std::max<int32_t>(pinstruction(k).nops_before, n));
  else pending = std::max(pending, n);
}

void insertnops(int32_t i, int32_t &pending) {
  const bb_inst &r = pinstruction(i);
  const unsigned op = r.opcode;
  const int32_t j = next_real(i);
  const unsigned cop_reg = (r.word >> 11) & 31;
  if (delayed_load_ops.has(op)) {
    if (op == mctc1 && cop_reg == 31) need_multiple_delays(j, 3, make_set({mbc1f, mbc1t}), pending);
    if (op == mmtc0 && cop_reg == 12) need_multiple_delays(j, 2, coproc123_ops, pending);
    if (j > bbindex) {
      pending = std::max(pending, int32_t(1));
      return;
    }
    const unsigned next = pinstruction(j).opcode;
    if (meets(defs_of(i), uses_of(j)) || (op == mmtc0 && next == mc0) ||
        (op == mctc1 && (fpops.has(next) || next == mcfc1)))
      nops_to_textseg(1, i, j);
    return;
  }
  if (realdelays && (is_mult(op) || is_div(op))) {
    int32_t count = 0, k = j;
    for (; k <= bbindex && !mult_div_stop.has(pinstruction(k).opcode); ++k) {
      const bb_inst &q = pinstruction(k);
      if (!is_placeholder(q) && !q.is_pseudo()) count += q.nops_before + 1;
    }
    if (k <= bbindex) {
      bb_inst &q = pinstruction(k);
      const int32_t need = is_mult(op) ? (q.opcode == mmflo ? 11 : 12) : (q.opcode == mmfhi ? 31 : 32);
      q.nops_before = int16_t(std::max({int32_t(q.nops_before), need - count, int32_t(0)}));
    } else {
      pending = std::max(pending, (is_mult(op) ? 11 : 32) - count);
    }
    return;
  }
  if (realdelays && fpops.has(op)) {
    const RegSet written = defs_of(i);
    int32_t count = 0, k = j;
    for (; k <= bbindex; ++k) {
      const bb_inst &q = pinstruction(k);
      if (fpops.has(q.opcode)) break;
      if (fp_reg_readers.has(q.opcode) && meets(uses_of(k), written)) break;
      if (!is_placeholder(q) && !q.is_pseudo()) count += q.nops_before + 1;
    }
    const int32_t need = (op == mdiv_s || op == mdiv_d || op == mdiv_e) ? 11 : 2;
    if (k <= bbindex) {
      bb_inst &q = pinstruction(k);
      q.nops_before = int16_t(std::max({int32_t(q.nops_before), need - count, int32_t(0)}));
    } else {
      pending = std::max(pending, need - count);
    }
    return;
  }
  if (fp_hack_flag == 2 && fpops.has(op)) {
    OpSet s = fpops;
    for (int w = 0; w < 10; ++w) s.w[w] |= gp_fp_moves.w[w];
    need_multiple_delays(j, 1, s, pending);
  }
  if (fp_hack_flag == 4 && fpops.has(op)) need_multiple_delays(j, 1, make_set({mdiv_s, mdiv_d}), pending);
  if (fp_compare_ops.has(op)) need_multiple_delays(j, 1, fp_branch_ops, pending);
  if (op == mmfhi) need_multiple_delays(j, 2, make_set({mmthi, mmult, mmultu, mdiv, mdivu}), pending);
  if (op == mmflo) need_multiple_delays(j, 2, make_set({mmtlo, mmult, mmultu, mdiv, mdivu}), pending);
  if (j > bbindex) {
    delayinlastbb = false;
    if (is_branch_or_jump(op)) {
      if (!reorderflag) delayinlastbb = true;
      else pending = std::max(pending, int32_t(1));
    }
  }
}

void reorganize() {
  if (bbindex <= 0) return;
  RegSet loads{{0, 0}};
  if (reorderflag) {
    const int32_t last = last_real_instruction();
    if (last) {
      const unsigned op = pinstruction(last).opcode;
      const int32_t before = previous_instruction(last);
      if ((loadops.has(op) || (fp_hack_flag == 2 && fpops.has(op))) &&
          !(before && is_branch_or_jump(pinstruction(before).opcode)))
        loads = defs_of(last);
    }
    if (optflag > 0) {
      if (opts.on[kSwapping]) reorderinstr();
      if (opts.on[kAutoincLoad]) do_autoinc_load(bbindex);
      if (opts.on[kAutoincB]) do_autoinc_branch(bbindex);
      if ((debugflag == 0 || debugflag == 3) && opts.on[kAtCompression]) do_at_compression();
    }
  }
  last_bb.loads = loads;
  flush_line_no();
  int32_t pending = 0;

  for (int32_t i = 1; i <= bbindex; ++i) {
    const bb_inst &r = pinstruction(i);
    if (!r.is_pseudo()) continue;
    const int32_t kind = r.pseudo_kind();
    if (kind >= 22 && kind <= 25) put_bb_pseudo(r);
    else if (kind == 26 || kind == 27) reorg_noalias(kind - 26, r.rld_index, r.immediate);
  }

  const int32_t start = (seg_ic[0] + 3) & ~3;
  bool saw_end = false;
  // The instruction before the block's last: where it is written tells the
  // branch optimisation where the closing branch lies.
  const int32_t last = last_record(), before = last ? previous_instruction(last) : 0;
  int32_t before_at = -1;
  int32_t open_slot = 0;  // a branch or jump just written, whose slot comes next
  for (int32_t i = 1; i <= bbindex; ++i) {
    bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) {
      const int32_t kind = r.pseudo_kind();
      if ((kind == 1 || kind == 10) && seg_ic[0] % 4) {
        currentline = r.line;
        posterror(".ent or .aent not aligned on word boundary", "", kWarning);
      }
      // Each procedure gets its own procedure-table entry, closed when the
      // block holding its .end is written; left to the end of the input, one
      // entry would span every procedure after it.
      if (kind == 1 || kind == 10) currfunc_start = seg_ic[0];
      if (kind == 2) saw_end = true;
      if (kind < 22) put_bb_pseudo(r);
      continue;
    }
    if (is_placeholder(r)) continue;
    // Whatever the rewrites did, a delay slot the assembler fills itself
    // holds a word that may run there, and nothing comes between it and its
    // branch.
    if (open_slot && reorderflag && (r.nops_before > 0 || !(r.opcode == mnop || fits_delay_slot(r)))) {
      currentline = r.line;
      assertion_failed("the delay slot of a branch or jump holds a word that may run there", "ostrelreorg", i);
    }
    open_slot = is_branch_or_jump(r.opcode) ? i : 0;
    nops_to_textseg(r.nops_before, i, i);
    if (fp_hack_flag == 3 && (fpops.has(r.opcode) || gp_fp_moves.has(r.opcode))) do_fp_op(i);
    align(0, 4);
    if (r.symbol && is_branch_word(r.word)) do_handle_branchop(i);
    const int32_t loc = seg_ic[0];
    if (r.rld_index) {
      Rld &e = rld_entry(r.rld_index);
      e.address = uint32_t(loc);
      e.symbol = r.symbol;
      e.seg = 0;
      if (r.symbol) ++sym(r.symbol).ref_count;
    }
    store_word(r.word);
    if (i == before) before_at = loc;
    if (!fromas0) line_entry(r.file, loc, r.line);
    if (r.opcode == mnop) ++nopsremaining;
    if (!reorderflag && i == 1 && delayinlastbb && is_branch_or_jump(r.opcode))
      postbberror("nop required before", 1, 1, kWarning);
    if (r.hazard) insertnops(i, pending);
    else delayinlastbb = false;
  }
  nops_to_textseg(pending, bbindex, bbindex);
  if ((debugflag == 0 || debugflag == 3) && optflag > 0)
    setblock(start, seg_ic[0] - 4, before_at);
  if (saw_end && is_nonleaf) create_function_table();
}
