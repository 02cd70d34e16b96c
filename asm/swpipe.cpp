// Software pipelining: the attempt state, the private copy of a loop block,
// and the prolog and epilog records around a pipelined kernel.
#include "swpipe.h"

#include <cstdio>

#include "blocks.h"
#include "depgraph.h"
#include "platform/mipsinsn.h"

SwpState current_state, best_state;
int32_t index_reg, limit_reg, incr_inst, incr_immed;
int32_t num_times_called, num_fp_stalls, num_swp_loops, num_symreg_bbs;
bool final_schedule;
std::vector<int32_t> prolog_adjust, epilog_adjust;
std::vector<bb_inst> prolog_epilog_records;

namespace {

std::vector<bb_inst> private_records;  // the rearranged body (record 0 unused)
std::vector<int32_t> lookup;           // storage of inst_lookup
bb_inst *initial_heap;                 // the block's own records while private
int32_t initial_first = -1;

bb_inst with_displacement(bb_inst r, uint32_t word, int32_t adjust) {
  r.word = word;
  if (adjust != 0 && !r.is_pseudo())
    r.word = (word & 0xffff0000u) | (uint32_t(int32_t(int16_t(word)) + adjust) & 0xffff);
  return r;
}

bb_inst addiu_record(int reg, int32_t imm, const bb_inst &like) {
  bb_inst r{};
  r.word = (9u << 26) | uint32_t(reg) << 21 | uint32_t(reg) << 16 | (uint32_t(imm) & 0xffff);
  r.reg1 = r.reg2 = uint8_t(reg);
  r.reg3 = r.reg4 = r.base_reg = 64;
  r.immediate = imm;
  r.opcode = maddiu;
  r.movable = r.op_movable = true;
  r.line = like.line;
  r.file = like.file;
  return r;
}

int32_t adjust_of(const std::vector<int32_t> &v, int32_t k) {
  return k >= 0 && size_t(k) < v.size() ? v[size_t(k)] : 0;
}

int32_t block_index(const std::vector<int32_t> &map, int32_t position) {
  return position >= 0 && size_t(position) < map.size() ? map[size_t(position)] : -1;
}

// The records built become what inst_lookup renumbers: a record's block
// index (0 for the records no block instruction stands behind).
void finish_records(std::vector<int32_t> &indices, const char *title) {
  lookup = std::move(indices);
  inst_lookup = lookup.data();
  if (reorder && swpipe_debug > 0) {
    RecordView view(prolog_epilog_records);
    dump_bb(int32_t(prolog_epilog_records.size()) - 1, title);
  }
}

}  // namespace

RecordView::RecordView(std::vector<bb_inst> &records)
    : heap_(p_head_inst_heap), first_(pinst_first), pseudo_first_(ppseudo_first) {
  p_head_inst_heap = records.data();
  pinst_first = ppseudo_first = 0;
}

RecordView::~RecordView() {
  p_head_inst_heap = heap_;
  pinst_first = first_;
  ppseudo_first = pseudo_first_;
}

void count_FP_stalls(int32_t stalls, uint32_t word) {
  const uint32_t m = mips::op(word);
  if (m == 17 || m == 49 || m == 53 || m == 57 || m == 61) num_fp_stalls += stalls;
}

bool is_moved(int32_t index) {
  for (int i = 0; i < current_state.moved_count && i < kMaxMoved; ++i)
    if (current_state.moved[i] == index) return true;
  return false;
}

const bb_inst &initial_record(int32_t index) {
  if (initial_heap) return initial_heap[initial_first + index];
  return pinstruction(index);
}

void init_for_swpipe(int32_t block) {
  const int32_t n = bb_nodes[size_t(block)].n_records;
  initial_heap = p_head_inst_heap;
  initial_first = pinst_first;
  private_records.assign(initial_heap + initial_first, initial_heap + initial_first + n + 1);
  p_head_inst_heap = private_records.data();
  pinst_first = ppseudo_first = 0;
  lookup.resize(size_t(n) + 1);
  for (int32_t i = 0; i <= n; ++i) lookup[size_t(i)] = i;
  inst_lookup = lookup.data();
  prolog_adjust.assign(size_t(n) + 1, 0);
  epilog_adjust.assign(size_t(n) + 1, 0);
}

void cleanup_after_swpipe() {
  if (initial_heap) {
    p_head_inst_heap = initial_heap;
    pinst_first = ppseudo_first = initial_first;
  }
  initial_heap = nullptr;
  initial_first = -1;
  private_records.clear();
  lookup.clear();
  inst_lookup = nullptr;
  prolog_adjust.clear();
  epilog_adjust.clear();
}

int32_t generate_prolog(int32_t block, int32_t count, const std::vector<OutEntry> &schedule,
                        const std::vector<int32_t> &map) {
  const BlockNode &b = bb_nodes[size_t(block)];
  std::vector<bb_inst> &out = prolog_epilog_records;
  std::vector<int32_t> indices{0};
  out.assign(1, bb_inst{});
  for (int32_t i = 1; i <= b.n_records && i <= count - 1 && initial_record(i).is_pseudo(); ++i) {
    out.push_back(initial_record(i));
    indices.push_back(i);
  }
  for (int32_t e = 0; e < count && size_t(e) < schedule.size(); ++e) {
    const OutEntry &s = schedule[size_t(e)];
    if (s.position < 0) continue;
    const int32_t k = block_index(map, s.position);
    if (k <= 0 || !is_moved(k)) continue;
    out.push_back(with_displacement(initial_record(k), s.word, adjust_of(prolog_adjust, k)));
    indices.push_back(k);
  }
  if (current_state.increment == 0) {
    out.push_back(addiu_record(limit_reg, -incr_immed, initial_record(b.br_j)));
    indices.push_back(0);
  }
  for (int32_t i = b.br_j; i <= b.n_records; ++i) {
    bb_inst r = initial_record(i);
    if (i == b.br_j) {
      // Past the kernel to the epilog, from the delay slot: a loop that
      // would run once never enters the kernel.
      r.word = (4u << 26) | uint32_t(index_reg) << 21 | uint32_t(limit_reg) << 16 | (uint32_t(count + 1) & 0xffff);
      r.opcode = mbeq;
      r.reg2 = uint8_t(index_reg);
      r.reg3 = uint8_t(limit_reg);
      r.symbol = 0;
      r.rld_index = 0;
    }
    out.push_back(r);
    indices.push_back(i);
  }
  finish_records(indices, "PROLOG");
  return int32_t(out.size()) - 1;
}

int32_t generate_epilog(int32_t block, int32_t count, const std::vector<OutEntry> &schedule,
                        const std::vector<int32_t> &map) {
  const BlockNode &b = bb_nodes[size_t(block)];
  std::vector<bb_inst> &out = prolog_epilog_records;
  std::vector<int32_t> indices{0};
  out.assign(1, bb_inst{});
  for (int32_t e = 0; e < count && size_t(e) < schedule.size(); ++e) {
    const OutEntry &s = schedule[size_t(e)];
    if (s.position < 0) continue;
    const int32_t k = block_index(map, s.position);
    if (k <= 0 || is_moved(k) || k == b.br_j) continue;
    out.push_back(with_displacement(initial_record(k), s.word, adjust_of(epilog_adjust, k)));
    indices.push_back(k);
  }
  const bool limit_live = b.succ >= 0 && bb_nodes[size_t(b.succ)].live_in.has(limit_reg);
  if (current_state.increment == 0 && limit_live) {
    out.push_back(addiu_record(limit_reg, incr_immed, initial_record(b.br_j)));
    indices.push_back(0);
  }
  finish_records(indices, "EPILOG");
  return int32_t(out.size()) - 1;
}

void reset_swpipe() {
  cleanup_after_swpipe();
  current_state = best_state = SwpState{};
  index_reg = limit_reg = incr_inst = incr_immed = 0;
  num_times_called = num_fp_stalls = num_swp_loops = num_symreg_bbs = 0;
  final_schedule = false;
  prolog_epilog_records.clear();
}
