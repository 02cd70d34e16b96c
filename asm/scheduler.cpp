// The list scheduler: top-down, one cycle counter, one ready node placed per
// step at the end of the output buffer; the best candidate issues earliest on
// its unit, then has the longest path to the block's end.  Hazards the
// processor does not interlock become nops before the node or at the block's
// end.
#include "scheduler.h"

#include <algorithm>
#include <cstdio>

#include "alias.h"
#include "bbinst.h"
#include "blocks.h"
#include "branchopt.h"
#include "depgraph.h"
#include "diag.h"
#include "directives.h"
#include "peep.h"
#include "platform/mipsinsn.h"
#include "swpipe.h"
#include "symbols.h"
#include "symregs.h"
#include "timing.h"
#include "writeback.h"

// Turns one block of instruction records into scheduled words in the text segment. new_reorganize
// writes the early pseudo records, builds a dependence graph and lets schedule_dag fill outbuf,
// repeating this while the register analysis asks for another round. copy_schedule_to_output then
// writes the words, and setblock describes the block so that the next one can move its first word
// into a free delay slot. The graph is freed before the writing, so the first, last and branch
// words are kept in file variables in between. A pipelined loop goes out as three such blocks:
// prolog, kernel and epilog.
std::vector<OutEntry> outbuf;
// Byte offset of the next word from the start of the block, not an address in the text.
uint32_t address;
// Byte offset the block must at least reach; schedule_dag pads with nops up to it.
uint32_t sched_end;
int32_t first_node = kNone, last_node = kNone;
bool final_nop;
// Each *_start value is the first cycle, counted from the start of the block, at which that unit
// can take another instruction.
int32_t branch_start, logical_start, shift_start, add_start, data_bus_start, cop_start[4];
int32_t fp_unit_start, fp_add_unit_start, fp_multiply_unit_start, fp_divide_unit_start;
// Reservation masks in which bit k stands for cycle fp_state_updated + k. They mean nothing
// without that base, so both must change together.
uint64_t fp_add_unit_reserved, r4010_w_reserved, r4010_a_reserved, r4010_s_reserved;
int32_t fp_state_updated;
SchedBlockDesc last_sched_block;
// Counts the described blocks from 0; -1 means that last_sched_block holds nothing yet.
int32_t last_bb_desc = -1;
// True when the last block ended in a branch whose slot nop the next block's first word may
// replace.
bool last_bb_fill;
uint32_t saved_fpmask;
int32_t loop_number, loop_flag;

namespace {

// Byte addresses in the text of the block's first word and of the place just past its last word.
int32_t firstic, lastic;
// What setblock needs of the graph after it is freed.
uint32_t first_word, last_word;
int32_t first_rld;
bool had_branch;
uint32_t branch_word;
int32_t branch_out;  // output index of the branch

void internal(const char *what, int line) { assertion_failed(what, "sched", line); }

enum class Unit : uint8_t { Branch, Logical, Shift, Add, DataBus, Cop, None, Fp, Mad, Unknown };

struct UnitOf {
  Unit unit;
  int cop;
};

// Encodings outside the listed ranges give Unknown, which start_time treats as free of any unit
// and start_instruction reports. An integer load such as major opcode 35 reaches the default case
// and gets the data bus.
UnitOf decode_unit(uint32_t w) {
  const uint32_t m = mips::op(w);
  switch (m) {
    case 0: {
      const uint32_t fn = mips::funct(w);
      if (fn <= 7 || fn == 20 || fn == 22 || fn == 23 || fn >= 56) {
        if (fn == 1 || fn == 5) return {Unit::Unknown, 0};
        return {Unit::Shift, 0};
      }
      if (fn == 8 || fn == 9) return {Unit::Branch, 0};
      if (fn == 12 || fn == 13 || (fn >= 16 && fn <= 19) || (fn >= 24 && fn <= 31)) return {Unit::None, 0};
      if ((fn >= 32 && fn <= 35) || (fn >= 42 && fn <= 47) || (fn >= 48 && fn <= 52) || fn == 54)
        return {Unit::Add, 0};
      if (fn >= 36 && fn <= 39) return {Unit::Logical, 0};
      return {Unit::Unknown, 0};
    }
    case 1: {
      const uint32_t rt = mips::rt(w);
      if (rt <= 3 || (rt >= 16 && rt <= 19)) return {Unit::Branch, 0};
      if ((rt >= 8 && rt <= 12) || rt == 14) return {Unit::Add, 0};
      return {Unit::Unknown, 0};
    }
    case 2: case 3: case 4: case 5: case 6: case 7: case 20: case 21: case 22: case 23:
      return {Unit::Branch, 0};
    case 8: case 9: case 10: case 11: case 24: case 25: return {Unit::Add, 0};
    case 12: case 13: case 14: return {Unit::Logical, 0};
    case 15: return {Unit::Shift, 0};
    case 16: case 17: case 18: case 19: {
      const uint32_t sub = mips::rs(w);
      if (sub <= 6 && sub != 3) return {Unit::DataBus, 0};
      if (sub == 8) return {Unit::Branch, 0};
      if (m == 17) {
        if (sub >= 16 && sub <= 21) return {Unit::Fp, 1};
        if (sub == 24 || sub == 25) return {Unit::Mad, 1};
        return {Unit::Unknown, 0};
      }
      if (sub >= 16) return {Unit::Cop, int(m & 3)};
      return {Unit::Unknown, 0};
    }
    case 47: return {Unit::Cop, 0};
    default:
      if (m >= 26 && m != 28 && m != 29 && m != 30 && m != 31 && m != 51 && m != 59) return {Unit::DataBus, 0};
      return {Unit::Unknown, 0};
  }
}

// The unit depends only on the major opcode and at most one minor field
// (funct, rt or rs), so its answer for every combination is worked out once
// and the scheduler, which asks for every candidate in every cycle, looks it up.
struct UnitTable {
  UnitOf special[64], regimm[32], cop[4][32], major[64];
};
// Each probe word has only its selecting fields set, so decode_unit must not come to depend on
// another field, or the table would answer wrongly. The entries of major for opcodes 0, 1 and 16
// to 19 are filled but not read by unit_of.
const UnitTable kUnits = [] {
  UnitTable t{};
  for (uint32_t k = 0; k < 64; ++k) {
    t.special[k] = decode_unit(k);
    t.major[k] = decode_unit(k << 26);
  }
  for (uint32_t k = 0; k < 32; ++k) {
    t.regimm[k] = decode_unit(1u << 26 | k << 16);
    for (uint32_t c = 0; c < 4; ++c) t.cop[c][k] = decode_unit((16 + c) << 26 | k << 21);
  }
  return t;
}();

UnitOf unit_of(uint32_t w) {
  const uint32_t m = mips::op(w);
  if (m == 0) return kUnits.special[mips::funct(w)];
  if (m == 1) return kUnits.regimm[mips::rt(w)];
  if (m >= 16 && m <= 19) return kUnits.cop[m - 16][mips::rs(w)];
  return kUnits.major[m];
}

uint32_t fp_fn(uint32_t w) { return mips::funct(w); }
bool fp_is_mul(uint32_t w) { return fp_fn(w) == 2; }
bool fp_is_divsqrt(uint32_t w) { return fp_fn(w) == 3 || fp_fn(w) == 4; }
// Format 16 gives column 0 and format 17 column 1, while 20 and 21 share column 4. Other formats
// can fall outside 0 to 4, which stage checks before it indexes.
int fp_col(uint32_t w) {
  const uint32_t f = mips::fmt(w);
  return f == 21 ? 4 : int(f) - 16;
}
// A combination without a latency counts as 0 here, so that a candidate can still be compared;
// fp_issue reports it once the instruction is placed.
int32_t fp_lat(uint32_t w) {
  const int32_t l = fp_table_latency(fp_latency, fp_fn(w), mips::fmt(w));
  return l < 0 ? 0 : l;
}

// Positions outside 0 to 63 give an empty mask, so bit(l - 1) is harmless for a latency of 0.
uint64_t bit(int32_t i) { return i >= 0 && i < 64 ? uint64_t(1) << i : 0; }
// Shifting a 64-bit value by 64 or more is undefined in C++, hence the explicit zero; realign
// guards its right shift in the same way.
uint64_t shifted(uint64_t m, int32_t d) { return d >= 64 ? 0 : m << d; }

// Cycles an operation of the MIPS I unit holds the shared adder stage.
uint64_t r3010_mask(uint32_t w) {
  // A multiply of latency 5 holds the stage in cycles 0 and 4, a divide of latency 12 in cycles 0,
  // 9, 10 and 11. Any other operation holds it for its whole latency.
  const int32_t l = fp_lat(w);
  if (fp_is_mul(w)) return bit(0) | bit(l - 1);
  if (fp_fn(w) == 3) return bit(0) | bit(l - 3) | bit(l - 2) | bit(l - 1);
  uint64_t m = 0;
  for (int32_t i = 0; i < l && i < 64; ++i) m |= bit(i);
  return m;
}

uint64_t stage(const FpLatencyTable &t, uint32_t w) {
  const int c = fp_col(w);
  if (c < 0 || c > 4) return 0;
  // Going through uint32_t keeps a signed table entry from spreading its sign into the upper half
  // of the mask.
  return uint32_t(t[fp_fn(w)][c]);
}

// Finds the first cycle from t on at which the operation fits the selected pipeline model, without
// reserving anything. The matching reservation is made by fp_issue, so the cases of the two
// functions must agree.
int32_t fp_start(int32_t t, uint32_t w) {
  t = std::max(t, fp_unit_start);
  const bool mul = fp_is_mul(w), divsqrt = fp_is_divsqrt(w);
  switch (fp_pipelining) {
    case 1: {
      if (mul) t = std::max(t, fp_multiply_unit_start);
      if (fp_fn(w) == 3) t = std::max(t, fp_divide_unit_start);
      // The mask slides one cycle at a time until it misses the reserved cycles. With bits 0 and 4
      // reserved from cycle 10, an operation of latency 2 that could start at 13 collides there
      // and at 14, and starts at 15. The search gives up 32 cycles after the last issue.
      const uint64_t m = r3010_mask(w);
      while (t - fp_state_updated < 32 && (shifted(m, t - fp_state_updated) & fp_add_unit_reserved)) ++t;
      return t;
    }
    case 2: case 7:
      return std::max(t, mul ? fp_multiply_unit_start : divsqrt ? fp_divide_unit_start : fp_add_unit_start);
    case 3: {
      if (mul) t = std::max(t, fp_multiply_unit_start);
      if (divsqrt) t = std::max(t, fp_divide_unit_start);
      // Three resources are checked together: the result slot at the cycle given by the latency,
      // and the two stage masks. The operation waits until none of them overlaps.
      const uint64_t wm = bit(fp_lat(w)), am = stage(r4010_a, w), sm = stage(r4010_s, w);
      while (t - fp_state_updated < 32) {
        const int32_t d = t - fp_state_updated;
        if (!((shifted(wm, d) & r4010_w_reserved) | (shifted(am, d) & r4010_a_reserved) |
              (shifted(sm, d) & r4010_s_reserved)))
          break;
        ++t;
      }
      return t;
    }
    // Multiplies, divides and square roots share one unit in this model, so all three wait on the
    // multiply time.
    case 4: return std::max(t, (mul || divsqrt) ? fp_multiply_unit_start : fp_add_unit_start);
    default: return t;
  }
}

// Drops the cycles that have passed: a reservation in bit 4, moved on by 2 cycles, becomes bit 2.
void realign(uint64_t &mask, int32_t d) { mask = d >= 64 ? 0 : mask >> d; }

void fp_issue(int32_t t, uint32_t w) {
  const int32_t l = fp_table_latency(fp_latency, fp_fn(w), mips::fmt(w));
  // Returns before any unit is reserved, as a negative latency would put the start times in the
  // past.
  if (l < 0) return internal("floating-point format outside the latency tables", __LINE__);
  const bool mul = fp_is_mul(w), divsqrt = fp_is_divsqrt(w);
  switch (fp_pipelining) {
    case 1:
      if (mul) fp_multiply_unit_start = t + l;
      if (fp_fn(w) == 3) fp_divide_unit_start = t + l;
      // The old reservations must be moved to the new base before the new mask is merged, because
      // r3010_mask counts from the issue cycle t.
      realign(fp_add_unit_reserved, t - fp_state_updated);
      fp_add_unit_reserved |= r3010_mask(w);
      fp_state_updated = t;
      return;
    case 2:
      // Any arithmetic operation waits two cycles after this one, whichever unit it needs; the
      // times below hold back only operations of the same kind.
      fp_unit_start = t + 2;
      if (mul) fp_multiply_unit_start = t + 4;
      else if (divsqrt) fp_divide_unit_start = t + l;
      else fp_add_unit_start = t + 4;
      return;
    case 3: {
      if (mul) fp_multiply_unit_start = t + l - 4;
      if (divsqrt) fp_divide_unit_start = t + l;
      const int32_t d = t - fp_state_updated;
      realign(r4010_w_reserved, d);
      realign(r4010_a_reserved, d);
      realign(r4010_s_reserved, d);
      r4010_w_reserved |= bit(l);
      r4010_a_reserved |= stage(r4010_a, w);
      r4010_s_reserved |= stage(r4010_s, w);
      fp_state_updated = t;
      return;
    }
    case 4: {
      const uint32_t f = mips::fmt(w);
      // Formats 17 and 18 free the unit two cycles before the result is due, the others one.
      // Issued at cycle 10 with latency 8, format 17 lets the next multiply or divide start at 16.
      if (mul || divsqrt) fp_multiply_unit_start = t + l - ((f == 17 || f == 18) ? 2 : 1);
      else fp_add_unit_start = t + l - 1;
      return;
    }
    case 7:
      // The repeat time is capped by the latency, so a unit is not held beyond the end of the
      // operation.
      if (mul) fp_multiply_unit_start = t + std::min(fp_mul_repeat, l);
      else if (divsqrt) fp_divide_unit_start = t + std::min(fp_div_repeat, l);
      else fp_add_unit_start = t + std::min(fp_add_repeat, l);
      fp_unit_start = t + std::min(fp_repeat, l);
      return;
    default: return internal("floating-point model outside the timing tables", __LINE__);
  }
}

bool is_fp_arith(uint32_t w) {
  return mips::op(w) == 17 && ((mips::rs(w) >= 16 && mips::rs(w) <= 21) || mips::rs(w) == 24 || mips::rs(w) == 25);
}
bool is_fp_div(uint32_t w) { return mips::op(w) == 17 && mips::rs(w) >= 16 && mips::rs(w) <= 21 && fp_fn(w) == 3; }
bool is_cfc1(uint32_t w) { return mips::op(w) == 17 && mips::rs(w) == 2; }

void clear_units() {
  branch_start = logical_start = shift_start = add_start = data_bus_start = 0;
  for (int32_t &c : cop_start) c = 0;
  fp_unit_start = fp_add_unit_start = fp_multiply_unit_start = fp_divide_unit_start = 0;
  fp_add_unit_reserved = r4010_w_reserved = r4010_a_reserved = r4010_s_reserved = 0;
  fp_state_updated = 0;
}

// The longest wait the node imposes on any successor, used to break ties; 0 for a node without
// successors.
int32_t max_latency(const DagNode &d) {
  int32_t lat = 0;
  for (int32_t a = d.afternodes; a != kNone; a = dag_arcs[a].next) lat = std::max<int32_t>(lat, dag_arcs[a].latency);
  return lat;
}

// Position -1 shows that the word comes from no block record. Line and file are borrowed from the
// given node, so the nop still has a source line.
void append_nop(const DagNode &d) { appendoutbuf(0, 0, 0, d.line, d.file, -1); }

bool is_conditional_branch(uint32_t w) {
  const uint32_t m = mips::op(w);
  return m == 1 || (m >= 4 && m <= 7) || (m >= 20 && m <= 23) || (m >= 16 && m <= 19 && mips::rs(w) == 8);
}
bool is_likely(uint32_t w) {
  const uint32_t m = mips::op(w);
  return (m >= 20 && m <= 23) || (m >= 16 && m <= 19 && mips::rs(w) == 8 && (mips::rt(w) & 2));
}

void print_set(const char *title, const RegSet &s) { std::printf("%s%.8x %.8x\n", title, s.w[0], s.w[1]); }

}  // namespace

void reset_sched() {
  outbuf.clear();
  address = sched_end = 0;
  first_node = last_node = kNone;
  final_nop = false;
  clear_units();
  last_sched_block = SchedBlockDesc{};
  last_bb_desc = -1;
  last_bb_fill = false;
  total_slots = reorg_slots_filled = 0;
  saved_fpmask = 0;
  loop_number = loop_flag = 0;
  use_symb_regs = false;
  reset_swpipe();
}

// Only asks when node n could issue and changes no state, so it can be called for every candidate.
// start_instruction must follow for the one chosen.
int32_t start_time(int32_t cycle, int32_t n) {
  const DagNode &d = bbnode[n];
  int32_t t = std::max<int32_t>(d.earliest, cycle);
  const UnitOf u = unit_of(d.word);
  switch (u.unit) {
    case Unit::Branch: return std::max(t, branch_start);
    case Unit::Logical: return std::max(t, logical_start);
    case Unit::Shift: return std::max(t, shift_start);
    case Unit::Add: return std::max(t, add_start);
    case Unit::DataBus: return std::max(t, data_bus_start);
    case Unit::Cop: return std::max(t, cop_start[u.cop]);
    case Unit::Fp: return fp_start(t, d.word);
    case Unit::Mad: return std::max(t, fp_multiply_unit_start);
    case Unit::None: case Unit::Unknown: return t;
  }
  return t;
}

void start_instruction(int32_t time, uint32_t word) {
  const UnitOf u = unit_of(word);
  const uint32_t m = mips::op(word);
  switch (u.unit) {
    case Unit::Branch: branch_start = time + branch_repeat; return;
    case Unit::Logical: logical_start = time + logical_repeat; return;
    case Unit::Shift: shift_start = time + shift_repeat; return;
    case Unit::Add: add_start = time + add_repeat; return;
    case Unit::DataBus:
      // Loads and stores of floating-point registers have their own bus times. What is left over,
      // including moves to and from coprocessor registers, is charged as a load.
      if (m == 49 || m == 53) data_bus_start = time + fp_load_bus_time;
      else if (m == 57 || m == 61) data_bus_start = time + fp_store_bus_time;
      else if ((m >= 40 && m <= 46) || m == 56 || m == 60 || m == 63 || m == 58 || m == 62)
        data_bus_start = time + store_bus_time;
      else data_bus_start = time + load_bus_time;
      return;
    case Unit::Cop: cop_start[u.cop] = time + 1; return;
    case Unit::Fp: return fp_issue(time, word);
    case Unit::Mad: fp_multiply_unit_start = time + fp_mul_repeat; return;
    case Unit::None: return;
    case Unit::Unknown: std::fprintf(stderr, "unexpected opcode %s\n", opcode_name(word)); return;
  }
}

void appendoutbuf(uint32_t word, int32_t rld, int32_t symbol, int32_t line, int32_t file, int32_t position) {
  // The buffer grows with the block: a long block keeps every word.
  outbuf.push_back({word, rld, symbol, line, file, position});
  address += 4;
}

// The stall count comes from the gap between the issue time and the current cycle: time 9 at cycle
// 6 is three stalled cycles.
void appendinst(int32_t n, int32_t time, int32_t cycle) {
  const DagNode &d = bbnode[n];
  const uint32_t word = use_symb_regs ? assign_real_regs(d.word, d.position) : d.word;
  appendoutbuf(word, d.rld_index, d.symbol, d.line, d.file, d.position);
  if (symregs_opt && time > cycle) count_FP_stalls(time - cycle, d.word);
}

// The extra words of a node carry the line and file of the node itself.
void appendmoreinst(int32_t cell, int32_t n, int32_t) {
  const MoreCell &c = more_cells[cell];
  appendoutbuf(use_symb_regs ? assign_real_regs(c.word, c.position) : c.word, c.rld_index, c.symbol, bbnode[n].line, bbnode[n].file, c.position);
}

// Returns the number of words in outbuf, nops included, and sets cycles. When no ready node can
// get a register it returns 0 with cycles set to kRanOutOfRegs. Placing nodes changes their words,
// counters and addresses, so the graph is used up and must be built again for another attempt.
int32_t schedule_dag(int32_t n_nodes, int32_t &cycles) {
  clear_units();
  outbuf.clear();
  address = sched_end = 0;
  int32_t cycle = 0;
  first_node = last_node = kNone;
  had_branch = false;
  branch_out = -1;
  const int32_t text = seg_ic[0];
  // force_last is placed after the main loop and is therefore left out of this count.
  int32_t remaining = n_nodes - (force_last != kNone ? 1 : 0);
  while (ready_nodes != kNone) {
    int32_t best = kNone, best_cell = kNone, best_t = 0, best_h = 0, best_lat = 0, best_regs = 0;
    for (int32_t c = ready_nodes; c != kNone; c = node_cells[c].next) {
      const int32_t n = node_cells[c].node;
      const DagNode &d = bbnode[n];
      const int32_t t = start_time(cycle, n), lat = max_latency(d), h = d.aftercycles;
      if (tracereorder) {
        std::printf("  node %u (INST %d), time = %u, aftercycles = %u, ", unsigned(n), d.position, unsigned(t),
                    unsigned(h));
        std::printf("latency = %u, besttime = %d\n", unsigned(lat), best == kNone ? -1 : best_t);
      }
      int32_t regs = 0;
      if (use_symb_regs) {
        regs = num_regs_available(d.word, d.position);
        // A negative count means the node cannot have its registers yet, so it sits out this step.
        if (regs < 0) continue;
      }
      // The branch is itself part of remaining. With a branch_latency of 2 it becomes a candidate
      // once it and one other node are left, and that node can then fill the slot.
      if (n == branch_node && remaining > branch_latency) continue;
      bool better = best == kNone;
      if (!better) {
        const DagNode &b = bbnode[best];
        // Each test decides only when all the earlier ones tie. A smaller min_address comes before
        // the source line because it needs fewer nops, and a full tie keeps the node met first on
        // the ready list.
        if (t != best_t) better = t < best_t;
        else if (use_symb_regs) better = is_node_better(n, best, lat, best_lat, regs, best_regs);
        else if (h != best_h) better = h > best_h;
        else if (lat != best_lat) better = lat > best_lat;
        else if (d.min_address != b.min_address) better = d.min_address < b.min_address;
        else better = d.line < b.line;
      }
      if (better) best = n, best_cell = c, best_t = t, best_h = h, best_lat = lat, best_regs = regs;
    }
    if (best == kNone && use_symb_regs) {
      // Every ready node waits for a register another must give up first.
      cycles = kRanOutOfRegs;
      return 0;
    }
    if (best == kNone) {
      // Only a branch that must wait is ready: the graph is not one this
      // scheduler made.  Place it rather than loop.
      internal("no candidate among the ready nodes", __LINE__);
      best_cell = ready_nodes;
      best = node_cells[best_cell].node;
      best_t = start_time(cycle, best);
    }
    DagNode &d = bbnode[best];
    if (tracereorder)
      std::printf("Picking node %u (INST %d), at %x, best_addr = %x\n", unsigned(best), d.position,
                  unsigned(text + int32_t(address)), unsigned(text + int32_t(d.min_address)));
    if (first_node == kNone) first_node = best;
    // With an empty buffer the preceding word belongs to another block and is not looked at, so
    // the nop is placed in that case too.
    if (fp_hack_flag == 4 && is_fp_div(d.word) && (outbuf.empty() || is_fp_arith(outbuf.back().word)))
      append_nop(d);
    while (address < d.min_address) append_nop(d);
    const bool plain_branch = best == branch_node && !branch_likely;
    // Hazard nops go ahead of the branch, leaving room only for it and its slot. At address 12
    // with sched_end 28, two nops are added, the branch lands at 20 and the slot at 24.
    if (plain_branch)
      while (address + 8 < sched_end) append_nop(d);
    // Off the ready list.
    for (int32_t *p = &ready_nodes; *p != kNone; p = &node_cells[*p].next)
      if (*p == best_cell) {
        *p = node_cells[*p].next;
        break;
      }
    for (int32_t a = d.afternodes; a != kNone; a = dag_arcs[a].next) {
      const DagArc arc = dag_arcs[a];
      DagNode &t = bbnode[arc.target];
      if (arc.latency == kIncrement) {
        // The access now comes after the increment of its base, so its offset shrinks by the same
        // amount: offset 12 after an increment of 8 becomes 4. An access already placed keeps its
        // offset.
        if (t.min_address != kPlaced) t.word = with_offset(t.word, mem_offset(t.word) - mips::simm16(d.word));
        if (use_symb_regs) adjust_prolog_epilog_offsets(best, arc.target);
        continue;
      }
      if (t.min_address == kPlaced) continue;
      t.earliest = uint16_t(std::max<int32_t>(t.earliest, best_t + std::max<int32_t>(arc.latency, 0)));
      // address is still that of the node being placed. At address 8, a distance of 2 keeps the
      // target at 16 or later, one word between them, and raises sched_end to 20 so that the
      // target fits.
      if (arc.distance) {
        t.min_address = std::max<uint32_t>(t.min_address, address + 4u * arc.distance);
        sched_end = std::max<uint32_t>(sched_end, address + 4u * arc.distance + 4);
      }
      if (t.before == 0) {
        internal("before < 0", __LINE__);
        continue;
      }
      // A node becomes ready when its last unplaced predecessor is placed, so the count must match
      // the ordering arcs exactly.
      if (--t.before == 0) push_ready(arc.target);
    }
    // Hazards that reach past the block get their room here; if no other instruction fills it,
    // nops do.
    sched_end = std::max<uint32_t>(sched_end, address + 4u * d.maxhazard);
    // Reserves the delay slot: a branch at 20 with a latency of 2 sets the end to 28, and the word
    // at 24 becomes a nop if no node takes it.
    if (plain_branch) sched_end = std::max<uint32_t>(sched_end, address + 4u * uint32_t(branch_latency));
    // These arcs delay the target but do not order it, so its predecessor count stays as it is.
    for (int32_t a = d.carried; a != kNone; a = dag_arcs[a].next) {
      DagNode &t = bbnode[dag_arcs[a].target];
      t.earliest = uint16_t(std::max<int32_t>(t.earliest, best_t + dag_arcs[a].latency));
    }
    if (best == branch_node) {
      had_branch = true;
      branch_word = d.word;
      // Taken before appendinst, so the buffer size is the index the branch is about to get.
      branch_out = int32_t(outbuf.size());
    }
    appendinst(best, best_t, cycle);
    start_instruction(best_t, d.word);
    // Under these two flags the word is written twice in a row, which also moves address on by one
    // more word.
    if ((fp_hack_flag == 1 || fp_hack_flag == 4) && is_cfc1(d.word))
      appendoutbuf(d.word, d.rld_index, d.symbol, d.line, d.file, d.position);
    cycle = best_t + 1;
    // The extra words of a node follow it directly, one cycle each, and no other node can come
    // between them.
    for (int32_t m = d.more; m != kNone; m = more_cells[m].next) {
      appendmoreinst(m, best, cycle);
      start_instruction(cycle, more_cells[m].word);
      if ((fp_hack_flag == 1 || fp_hack_flag == 4) && is_cfc1(more_cells[m].word))
        appendoutbuf(more_cells[m].word, more_cells[m].rld_index, more_cells[m].symbol, d.line, d.file,
                     more_cells[m].position);
      ++cycle;
    }
    // Arcs from nodes placed later test this mark, so they neither release the node again nor
    // alter its word.
    d.min_address = kPlaced;
    --remaining;
    last_node = best;
  }
  if (force_last != kNone) {
    DagNode &d = bbnode[force_last];
    // One predecessor is deliberately left uncounted, which is why this node does not reach the
    // ready list in the loop above.
    if (d.before != 1) internal("force_last->before == 1", __LINE__);
    const int32_t t = start_time(cycle, force_last);
    if (first_node == kNone) first_node = force_last;
    while (address < d.min_address) append_nop(d);
    sched_end = std::max<uint32_t>(sched_end, address + 4u * d.maxhazard);
    appendinst(force_last, t, cycle);
    start_instruction(t, d.word);
    cycle = t + 1;
    for (int32_t m = d.more; m != kNone; m = more_cells[m].next) {
      appendmoreinst(m, force_last, cycle);
      ++cycle;
    }
    d.min_address = kPlaced;
    last_node = force_last;
  }
  // Must be worked out before the padding loop, which brings address up to sched_end and would
  // make the test false.
  final_nop = address < sched_end;
  if (last_node != kNone) {
    const DagNode &l = bbnode[last_node];
    while (address < sched_end) {
      append_nop(l);
      ++cycle;
    }
  }
  if (last_node != kNone) last_word = bbnode[last_node].word;
  if (first_node != kNone) first_word = bbnode[first_node].word, first_rld = bbnode[first_node].rld_index;
  cycles = cycle;
  if (remaining != 0) internal("nodes left after scheduling", __LINE__);
  return int32_t(address / 4);
}

// Branches, jumps, moves to HI and LO, multiplies and divides are refused. Of the major opcode 1
// group only rt 10 to 14 pass.
bool eligible(uint32_t w) {
  const uint32_t m = mips::op(w);
  if ((m >= 2 && m <= 7) || (m >= 20 && m <= 23)) return false;
  if (m == 1) return mips::rt(w) >= 10 && mips::rt(w) <= 14;
  if (m >= 16 && m <= 19 && mips::rs(w) == 8) return false;
  if (m == 0) {
    const uint32_t fn = mips::funct(w);
    return !(fn == 8 || fn == 9 || fn == 17 || fn == 19 || (fn >= 24 && fn <= 31));
  }
  return true;
}

// Adds and subtracts that trap on overflow are left out: funct 33 passes, 32 does not. A load
// passes only with register 28 or 29, the global or stack pointer, as its base, since another
// address might fault.
bool cannot_trap(uint32_t w) {
  const uint32_t m = mips::op(w);
  if (m == 0) {
    switch (mips::funct(w)) {
      case 0: case 2: case 3: case 4: case 6: case 7: case 16: case 18: case 20: case 22: case 23:
      case 33: case 35: case 36: case 37: case 38: case 39: case 42: case 43: case 45: case 47:
      case 56: case 58: case 59: case 60: case 62: case 63:
        return true;
      default: return false;
    }
  }
  switch (m) {
    case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 25: return true;
    case 26: case 27: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
    case 48: case 52: case 55:
      return mips::rs(w) == 29 || mips::rs(w) == 28;
    default: return false;
  }
}

// Tells whether the word may also run on the taken path of the previous block's branch, and fills
// defs and uses for the caller. A word that defines just the register of bit 30 passes at once;
// for others, loads are refused and block liveness must be available.
bool def_not_live(uint32_t w, RegSet &defs, RegSet &uses) {
  defuse(w, defs, uses);
  if (defs.w[0] == (1u << 30) && defs.w[1] == 0) return true;
  const uint32_t m = mips::op(w);
  if (m == 26 || m == 27 || (m >= 32 && m <= 38) || (m >= 48 && m <= 55)) return false;
  if (!(peep_opt || symregs_opt) || last_bb_desc < 0) return false;
  const int32_t prev = last_sched_block.block;
  if (prev < 0 || size_t(prev) >= bb_nodes.size()) return false;
  const int32_t taken = bb_nodes[size_t(prev)].succ2;
  if (taken < 0) return false;
  // No defined register may be live at the branch target, and a definition in the second half of
  // the set is refused outright.
  return !(defs.w[0] & bb_nodes[size_t(taken)].live_in.w[0]) && defs.w[1] == 0;
}

void copy_schedule_to_output(int32_t n, int32_t count, const std::vector<OutEntry> &buffer, int32_t block) {
  if (count > 0 && (debugflag == 0 || debugflag == 3) && optflag > 0 && opts.on[kAtCompression] && last_bb_fill &&
      last_bb_desc >= 0) {
    SchedBlockDesc &prev = last_sched_block;
    const uint32_t w = buffer[0].word;
    RegSet defs, uses;
    // Should the branch turn out to be out of reach, a word that changes
    // what it tests moves into its stub; with a label bound to the slot it
    // could not (see gen_br_patch).
    if (prev.end == seg_ic[0] - 4 && eligible(w) && cannot_trap(w) && def_not_live(w, defs, uses) &&
        !(block_binds_label(n) && changes_branch_operand(w, segment_word(0, prev.end - 4)))) {
      // Steps back over the slot nop, so the first word of the buffer is written in its place.
      // This is right only while that nop is the last word in the text, which the test on prev.end
      // ensures.
      seg_ic[0] -= 4;
      prev.slot_is_nop = false;
      prev.last_defs = defs;
      ++opts.count[kAtCompression];
    }
  }
  firstic = seg_ic[0];
  for (int32_t i = 1; i <= n; ++i) {
    const bb_inst &r = pinstruction(i);
    if (!r.is_pseudo()) continue;
    const int32_t k = r.pseudo_kind();
    // These records wait until the slot decision above, because a label must bind after a word
    // that moved into the previous block.
    if (k == 20 || (k >= 22 && k <= 25)) {
      put_bb_pseudo(r);
      // If no words follow, setblock is not called, and this keeps a later block from pulling its
      // first word back across the record.
      last_bb_fill = false;
    }
  }
  // A label written just now binds here; the words follow it.
  firstic = seg_ic[0];
  for (int32_t i = 0; i < count; ++i) {
    const OutEntry &e = buffer[size_t(i)];
    appendtextword(e.word, e.rld_index, e.symbol, e.line, e.file);
  }
  lastic = seg_ic[0];
  if (count > 0) setblock(block);
}

// Must run after the words are in the text, with firstic and lastic around them, because it reads
// the branch back from there.
void setblock(int32_t block) {
  SchedBlockDesc d{};
  d.block = block;
  d.regs_defined = regs_defined;
  d.live_in = live_in;
  d.start = firstic;
  d.end = lastic - 4;
  RegSet uses;
  // A first word with a relocation does not count as eligible.
  d.first_eligible = first_rld == 0 && eligible(first_word);
  d.first_cannot_trap = cannot_trap(first_word);
  defuse(first_word, d.first_defs, d.first_uses);
  defuse(last_word, d.last_defs, uses);
  bool fill = false;
  if (opts.on[kBranchTarget] && had_branch) {
    d.ends_in_branch = is_conditional_branch(branch_word);
    // A branch-likely cancels its slot when it is not taken, so a word from the fall-through path
    // would be lost there.
    d.slot_is_nop = !is_likely(branch_word) && final_nop;
    // Major opcode 4 is beq, and comparing a register with itself is always true.
    d.unconditional = mips::op(branch_word) == 4 && mips::rs(branch_word) == mips::rt(branch_word);
    ++total_slots;
    if (!final_nop) ++reorg_slots_filled;
    const uint32_t written = segment_word(0, firstic + 4 * branch_out);
    // The slot is offered to the next block only for a conditional branch whose written
    // displacement is not negative; a backward branch keeps its nop.
    fill = d.ends_in_branch && d.slot_is_nop && !d.unconditional && mips::simm16(written) >= 0;
  }
  d.starts_with_jr_nop = final_nop && mips::op(first_word) == 0 && mips::funct(first_word) == 8;
  last_sched_block = d;
  ++last_bb_desc;
  last_bb_fill = fill;
  if (tracereorder) {
    std::printf("Node: %.8x\n", unsigned(last_bb_desc));
    std::printf("%.8x %.8x\n", unsigned(d.start), unsigned(d.end));
    std::printf("\teligible: %u, cannot trap: %u, anybr: %u, uncondbr: %u\n", d.first_eligible,
                d.first_cannot_trap, d.ends_in_branch, d.unconditional);
    std::printf("\tbrdelay: %u, starts with j nop: %u\n", d.slot_is_nop, d.starts_with_jr_nop);
    print_set("\tregs defined:  ", d.regs_defined);
    print_set("\tlive in:       ", d.live_in);
    print_set("\tfirstinstrdef: ", d.first_defs);
    print_set("\tinit_j_uses:   ", d.first_uses);
    print_set("\tlastinstrdef:  ", d.last_defs);
  }
}

namespace {

// Graphs, schedules and writes records 1..n of the pipeliner's prolog or
// epilog like a block of their own.
void schedule_records(int32_t n, int32_t block) {
  RecordView view(prolog_epilog_records);
  const int32_t nodes = build_dag(n);
  if (tracereorder) print_dag(nodes);
  int32_t cycles = 0;
  const int32_t count = schedule_dag(nodes, cycles);
  // Freed before the words are written; setblock works from the saved words, not from the nodes.
  deallocate_dag(nodes);
  copy_schedule_to_output(n, count, outbuf, block);
}

}  // namespace

// Writes the prolog, the kernel and the epilog in that order. Scheduling the prolog reuses outbuf
// and the saved block state, so the kernel is copied out first and its state put back before it is
// written.
void handle_prolog_and_epilog(int32_t n, int32_t count, int32_t block) {
  const RegSet saved_live_in = live_in, saved_regs_defined = regs_defined;
  const int32_t saved_first = first_node, saved_last = last_node, saved_branch = branch_node;
  const bool saved_final_nop = final_nop;
  const uint32_t saved_first_word = first_word, saved_last_word = last_word, saved_branch_word = branch_word;
  const int32_t saved_first_rld = first_rld, saved_branch_out = branch_out;
  const bool saved_had_branch = had_branch;
  const size_t kept = std::min<size_t>(size_t(std::max(count, 0)), outbuf.size());
  std::vector<OutEntry> kernel(outbuf.begin(), outbuf.begin() + std::ptrdiff_t(kept));
  count = int32_t(kernel.size());
  std::vector<int32_t> map(size_t(n) + 1);
  // Without a lookup table each record number maps to itself.
  for (int32_t i = 0; i <= n; ++i) map[size_t(i)] = inst_lookup ? inst_lookup[i] : i;

  use_symb_regs = false;
  schedule_records(generate_prolog(block, count, kernel, map), block);

  live_in = saved_live_in, regs_defined = saved_regs_defined;
  first_node = saved_first, last_node = saved_last, branch_node = saved_branch;
  final_nop = saved_final_nop;
  first_word = saved_first_word, last_word = saved_last_word, branch_word = saved_branch_word;
  first_rld = saved_first_rld, branch_out = saved_branch_out;
  had_branch = saved_had_branch;
  last_bb_fill = false;
  if (count >= 2) {
    // The loop branch returns to the kernel's first word.
    OutEntry &br = kernel[size_t(count) - 2];
    // The displacement counts from the slot, the last word, back to word 0. With 6 words the
    // branch is word 4 and the slot word 5, so it is 1 - 6 = -5, stored as 0xfffb.
    br.word = (br.word & 0xffff0000u) | (uint32_t(1 - count) & 0xffff);
    br.symbol = 0;
  }
  firstic = seg_ic[0];
  for (const OutEntry &e : kernel) appendtextword(e.word, e.rld_index, e.symbol, e.line, e.file);
  lastic = seg_ic[0];
  if (count > 0) setblock(block);

  schedule_records(generate_epilog(block, count, kernel, map), block);
  cleanup_after_swpipe();
}

// Handles a block of n records from start to finish: one pass over the records, then rounds of
// graph building and scheduling, then the writing.
void new_reorganize(int32_t n, int32_t block) {
  allocate_alias_table(n);
  init_ctnt();
  bool saw_prolog = false, saw_end = false;
  for (int32_t i = 1; i <= n; ++i) {
    const bb_inst &r = pinstruction(i);
    if (!r.is_pseudo()) {
      update_alias_table(i);
      // A volatile or unmovable instruction discards what the peephole pass has gathered so far,
      // so nothing is carried across it.
      if (r.is_volatile || !r.movable) init_ctnt();
      else if (peep_opt) peep_reg(r.word, i, r.symbol, block);
      continue;
    }
    const int32_t k = r.pseudo_kind(), a = r.rld_index, b = r.immediate;
    if (k == 1) saved_fpmask = 0;
    if (k == 1 || k == 10) {
      if (seg_ic[0] % 4) std::fprintf(stderr, ".ent or .aent not aligned on word boundary\n");
      // Stays set until the block with the closing record of kind 2 is done, when the function
      // table entry is made.
      currfunc_start = seg_ic[0];
    }
    if (k == 8) saved_fpmask = uint32_t(a);
    if (k == 21) loop_number = a, loop_flag = b;
    if (k == 20) saw_prolog = true;
    if (k == 2) saw_end = true;
    if (k == 26 || k == 27) reorg_noalias(k - 26, a, b);
    // Kinds 22 to 25 are left to copy_schedule_to_output, which knows the block's final start.
    if (k < 22) put_bb_pseudo(r);
  }
  if (peep_opt) do_passII_opt(block);
  reorganize_init();
  use_symb_regs = false;
  if (symregs_opt) init_symregs(block, saved_fpmask);
  int32_t count = 0, result = 1;
  // A result of 0 from analyze_schedule asks for another round and 3 selects the pipelined output.
  // Without symregs_opt the result is 1, so the loop runs once.
  for (;;) {
    const int32_t nodes = build_dag(n);
    if (tracereorder) print_dag(nodes);
    int32_t cycles = 0;
    // If the live ranges cannot be set up, the round counts as out of registers without being
    // scheduled.
    if (use_symb_regs && !update_live_ranges()) {
      cycles = kRanOutOfRegs;
      count = 0;
    } else {
      if (use_symb_regs) update_dag(block, nodes);
      count = schedule_dag(nodes, cycles);
    }
    result = symregs_opt ? analyze_schedule(cycles, nodes, block, use_symb_regs, outbuf, count) : 1;
    if (result != 0 && cycles == kRanOutOfRegs) {
      // A last attempt that found no order: the plain schedule.
      deallocate_dag(nodes);
      cleanup_after_swpipe();
      // Must be off before scheduling again, so that the words keep their own registers and
      // schedule_dag cannot run out of them.
      use_symb_regs = false;
      const int32_t plain = build_dag(n);
      count = schedule_dag(plain, cycles);
      deallocate_dag(plain);
      result = 1;
      break;
    }
    deallocate_dag(nodes);
    if (result != 0) break;
  }
  use_symb_regs = false;
  free_live_ranges(live_range);
  if (result == 3) {
    handle_prolog_and_epilog(n, count, block);
  } else {
    cleanup_after_swpipe();
    copy_schedule_to_output(n, count, outbuf, block);
  }
  free_alias_table(n);
  // Read after the block is written, so it marks the place just past this block.
  if (saw_prolog) currfunc_prolog = seg_ic[0];
  if (saw_end && is_nonleaf) create_function_table();
}
