// Software pipelining: the attempt state, the private copy of a loop block,
// and the prolog and epilog records around a pipelined kernel.
#include "swpipe.h"

#include <algorithm>
#include <cstdio>

#include "blocks.h"
#include "depgraph.h"
#include "opcodes.h"
#include "platform/mipsinsn.h"
#include "symregs.h"

// Retries the schedule of a block, first with symbolic registers and then as a software-pipelined
// loop, and builds the code that surrounds a pipelined kernel. analyze_schedule drives it: called
// after each attempt, it compares current_state with best_state and returns 0 to ask for another.
// Once sw_pipelinable accepts a loop, init_for_swpipe redirects the global record pointers to a
// private copy, and each round moves one more instruction and rebuilds the body from the
// originals. The prolog and epilog then divide the kernel's schedule between them by is_moved.
// cleanup_after_swpipe has to run afterwards to give the record pointers back.
SwpState current_state, best_state;
int32_t index_reg, limit_reg, incr_inst, incr_immed;
// num_times_called tells analyze_schedule its stage: 1 is the plain schedule, 2 the symbolic one,
// and higher counts are pipelined bodies or the final repeat.
int32_t num_times_called, num_fp_stalls, num_swp_loops, num_symreg_bbs;
// Set when going back to the best state; the next schedule is then accepted whatever its time.
bool final_schedule;
std::vector<int32_t> prolog_adjust, epilog_adjust;
std::vector<bb_inst> prolog_epilog_records;

namespace {

std::vector<bb_inst> private_records;  // the rearranged body (record 0 unused)
// inst_lookup points straight into this vector, so a change of its storage must be followed by
// setting that pointer again.
std::vector<int32_t> lookup;           // storage of inst_lookup
// Non-null exactly while a private copy is in use; initial_record and cleanup_after_swpipe decide
// by it.
bb_inst *initial_heap;                 // the block's own records while private
int32_t initial_first = -1;

// Takes the word as scheduled, not the record's own, and adds the correction to its signed low
// half. A displacement of 8 with an adjustment of -16 becomes 0xfff8, and the upper half is kept.
bb_inst with_displacement(bb_inst r, uint32_t word, int32_t adjust) {
  r.word = word;
  if (adjust != 0 && !r.is_pseudo())
    r.word = (word & 0xffff0000u) | (uint32_t(int32_t(int16_t(word)) + adjust) & 0xffff);
  return r;
}

// Builds an addiu of a register onto itself: register 5 with -4 gives 0x24a5fffc. Unused operands
// are 64 because 0 is a real register, and the line comes from a neighbouring record.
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

// Both a missing position and record 0 are unusable, so callers reject results of 0 or less.
int32_t block_index(const std::vector<int32_t> &map, int32_t position) {
  return position >= 0 && size_t(position) < map.size() ? map[size_t(position)] : -1;
}

// The records built become what inst_lookup renumbers: a record's block
// index (0 for the records no block instruction stands behind).
void finish_records(std::vector<int32_t> &indices, const char *title) {
  // The move replaces the storage inst_lookup pointed into, hence the new pointer straight after
  // it.
  lookup = std::move(indices);
  inst_lookup = lookup.data();
  if (reorder && swpipe_debug > 0) {
    // dump_bb reads through the global record pointers, so they are switched for the length of
    // this scope.
    RecordView view(prolog_epilog_records);
    dump_bb(int32_t(prolog_epilog_records.size()) - 1, title);
  }
}

}  // namespace

// Holds the raw data pointer, so the vector must not grow while the view exists. The destructor
// puts the saved pointers back, which means nested views must end in reverse order.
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
  // The coprocessor 1 opcode and the floating-point loads and stores, single and double.
  const uint32_t m = mips::op(word);
  if (m == 17 || m == 49 || m == 53 || m == 57 || m == 61) num_fp_stalls += stalls;
}

bool is_moved(int32_t index) {
  for (int i = 0; i < current_state.moved_count && i < kMaxMoved; ++i)
    if (current_state.moved[i] == index) return true;
  return false;
}

// Usable before and after init_for_swpipe: without a private copy, the current records are the
// originals.
const bb_inst &initial_record(int32_t index) {
  if (initial_heap) return initial_heap[initial_first + index];
  return pinstruction(index);
}

// Must not run twice without cleanup_after_swpipe in between, since the second call would take the
// private copy for the original.
void init_for_swpipe(int32_t block) {
  const int32_t n = bb_nodes[size_t(block)].n_records;
  initial_heap = p_head_inst_heap;
  initial_first = pinst_first;
  // Records count from 1, so n + 1 are copied to include record 0 and keep every index the same.
  private_records.assign(initial_heap + initial_first, initial_heap + initial_first + n + 1);
  p_head_inst_heap = private_records.data();
  pinst_first = ppseudo_first = 0;
  lookup.resize(size_t(n) + 1);
  for (int32_t i = 0; i <= n; ++i) lookup[size_t(i)] = i;
  inst_lookup = lookup.data();
  prolog_adjust.assign(size_t(n) + 1, 0);
  epilog_adjust.assign(size_t(n) + 1, 0);
  free_live_ranges(sv_live_range);
  // Ownership of the ranges moves to sv_live_range. Clearing live_range keeps next_attempt from
  // freeing them.
  for (int k = 0; k < 32; ++k) sv_live_range[k] = live_range[k], live_range[k] = nullptr;
}

// Also works when no private copy exists: the record pointers are then left alone. The emptied
// adjustment vectors read as 0 through adjust_of.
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
  free_live_ranges(sv_live_range);
}

// Runs the moved instructions once ahead of the kernel, whose first pass then finds their results
// ready. Leading pseudo records come first and the guarding branch with its slot last.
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
    // Such schedule entries stand for no block instruction and need no copy.
    if (s.position < 0) continue;
    const int32_t k = block_index(map, s.position);
    if (k <= 0 || !is_moved(k)) continue;
    out.push_back(with_displacement(initial_record(k), s.word, adjust_of(prolog_adjust, k)));
    indices.push_back(k);
  }
  // The kernel makes one pass fewer than the loop. If the increment moved, its copy above has
  // already stepped the index; otherwise the limit is lowered by a step. With index 0, step 8 and
  // limit 80, the kernel stops at 72 after nine passes. Either way, index equals limit here when
  // the loop has a single iteration.
  if (current_state.increment == 0) {
    out.push_back(addiu_record(limit_reg, -incr_immed, initial_record(b.br_j)));
    indices.push_back(0);
  }
  for (int32_t i = b.br_j; i <= b.n_records; ++i) {
    bb_inst r = initial_record(i);
    // The displacement counts words from the delay slot, so for a kernel of 12 words it is 13, the
    // first word behind the kernel.
    if (i == b.br_j) {
      // Past the kernel to the epilog, from the delay slot: a loop that
      // would run once never enters the kernel.
      r.word = (4u << 26) | uint32_t(index_reg) << 21 | uint32_t(limit_reg) << 16 | (uint32_t(count + 1) & 0xffff);
      r.opcode = mbeq;
      r.reg2 = uint8_t(index_reg);
      r.reg3 = uint8_t(limit_reg);
      // The displacement is final, so the copied branch's symbol and relocation must not be
      // applied to it.
      r.symbol = 0;
      r.rld_index = 0;
    }
    out.push_back(r);
    indices.push_back(i);
  }
  finish_records(indices, "PROLOG");
  return int32_t(out.size()) - 1;
}

// Finishes the last iteration with the unmoved instructions, the complement of what the prolog
// copies. The closing branch is dropped because control simply runs on.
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
  // The prolog lowered the limit by a step; undoing that costs an instruction, so it is done only
  // if the block after the loop reads the register.
  const bool limit_live = b.succ >= 0 && bb_nodes[size_t(b.succ)].live_in.has(limit_reg);
  if (current_state.increment == 0 && limit_live) {
    out.push_back(addiu_record(limit_reg, incr_immed, initial_record(b.br_j)));
    indices.push_back(0);
  }
  finish_records(indices, "EPILOG");
  return int32_t(out.size()) - 1;
}

// Adds to the counts instead of setting them, so it relies on scheduling having run them down
// first. Increment arcs are skipped so that they do not hold their target back.
void restore_dag(int32_t nodes) {
  for (int32_t i = 0; i < nodes; ++i)
    for (int32_t a = bbnode[i].afternodes; a != kNone; a = dag_arcs[a].next)
      if (dag_arcs[a].latency != kIncrement) ++bbnode[dag_arcs[a].target].before;
}

bool sw_pipelinable(int32_t block, int32_t nodes) {
  incr_inst = 0;
  const BlockNode &b = bb_nodes[size_t(block)];
  // The taken branch must lead back to the block itself.
  if (b.succ2 != block) return false;
  // A loop block that does not end with its transfer's slot (records after
  // the slot) is left as it is rather than taken apart.
  if (b.br_j <= 0 || b.n_records != b.br_j + 1) return false;
  const bb_inst &br = pinstruction(b.br_j);
  if (br.opcode != mbne || pinstruction(b.br_j + 1).word != 0) return false;
  // The limit is the branch operand the block does not define, with register 0 counting as
  // undefined. If both operands are defined, no side is constant and the loop is refused.
  if (!b.regs_defd.has(br.reg2) || br.reg2 == 0) {
    limit_reg = br.reg2, index_reg = br.reg3;
  } else {
    if (b.regs_defd.has(br.reg3) && br.reg3 != 0) return false;
    limit_reg = br.reg3, index_reg = br.reg2;
  }
  current_state.increment = 0;
  current_state.moved_count = 0;
  bool limit_read = false;
  for (int32_t i = b.br_j - 1; i >= 1; --i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) continue;
    if (r.reg1 == index_reg) {
      // A second step, or a write of the index by another instruction, means the index does not
      // advance by one fixed amount.
      if (r.opcode != maddiu || incr_inst != 0) return false;
      current_state.increment = uint16_t(i);
      incr_inst = i;
      incr_immed = int32_t(int16_t(r.word & 0xffff));
    }
    // Remembered because lowering the limit in the prolog would change what such an instruction
    // reads.
    if (r.reg2 == limit_reg || r.reg3 == limit_reg) limit_read = true;
    if (r.rld_index != 0) {
      if (swpipe_debug > 0) std::printf("INST %d has relocation\n", i);
      return false;
    }
  }
  // The test below needs the predecessor counts that scheduling used up.
  restore_dag(nodes);
  if (incr_inst != 0) {
    // An increment that still has predecessors cannot move first. incr_inst stays set, so
    // pick_inst_to_move may choose it later.
    for (int32_t n = 0; n < nodes; ++n)
      if (bbnode[n].position == incr_inst && bbnode[n].before != 0) current_state.increment = 0;
  }
  // An unmoved increment forces the prolog to lower the limit, which is impossible for register 0
  // and wrong if the body reads it.
  if (current_state.increment == 0 && (limit_read || limit_reg == 0)) return false;
  ++num_swp_loops;
  if (current_state.increment != 0) {
    current_state.moved[0] = current_state.increment;
    current_state.moved_count = 1;
  }
  return true;
}

void add_to_moved_insts(int32_t index) {
  int n = current_state.moved_count;
  if (n >= kMaxMoved) return;
  int at = n;
  // Shifts larger indices up to keep the list ascending: adding 5 to 3, 9 gives 3, 5, 9.
  // Duplicates are not checked here; pick_inst_to_move filters them with is_moved.
  while (at > 0 && current_state.moved[at - 1] > index) {
    current_state.moved[at] = current_state.moved[at - 1];
    --at;
  }
  current_state.moved[at] = uint16_t(index);
  current_state.moved_count = uint8_t(n + 1);
}

// Candidates are nodes with no predecessor left, so restore_dag must have run before. Node 0 is
// not considered.
int32_t pick_inst_to_move(int32_t nodes) {
  if (current_state.moved_count >= kMaxMoved) return 0;
  int32_t best = -1, best_score = -1;
  for (int32_t n = nodes - 1; n >= 1; --n) {
    const DagNode &d = bbnode[n];
    if (d.before != 0 || d.rld_index != 0 || (d.flags & 2)) continue;
    // Graph positions refer to the rearranged body, while the moved list holds original block
    // indices.
    const int32_t k = inst_lookup ? inst_lookup[d.position] : d.position;
    if (is_moved(k)) continue;
    // A value that cannot be renamed across the back edge stays in its
    // iteration.
    FpOperands o;
    if (fp_operands(d.word, o) && is_symbolic(o.dest) && !(swp_regs & (1u << (31 - o.dest)))) continue;
    // Favours the longest chain of work behind the node: node 3 with 10 cycles scores 43 and beats
    // node 9 with 8 cycles at 41. On a tie the higher node number wins, because it is visited
    // first.
    const int32_t score = 4 * int32_t(d.aftercycles) + n;
    if (score > best_score) best = n, best_score = score;
  }
  if (best < 0) return 0;
  const int32_t k = inst_lookup ? inst_lookup[bbnode[best].position] : bbnode[best].position;
  add_to_moved_insts(k);
  if (swpipe_debug > 1) std::printf(" picked INST %d to move\n", k);
  // From here on the moved increment steps the index in the prolog, so the limit need not be
  // lowered.
  if (k == incr_inst && current_state.increment == 0) current_state.increment = uint16_t(k);
  return 1;
}

namespace {

int32_t displacement(const bb_inst &r) { return int32_t(int16_t(r.word & 0xffff)); }
void set_displacement(bb_inst &r, int32_t d) { r.word = (r.word & 0xffff0000u) | (uint32_t(d) & 0xffff); }

}  // namespace

// Starts from the original records each round, so displacement corrections do not pile up over
// repeated attempts.
void rearrange_loopbb(int32_t block) {
  const BlockNode &b = bb_nodes[size_t(block)];
  const int32_t n = b.n_records;
  int32_t pos = 1;
  for (int32_t i = 1; i < b.br_j; ++i) {
    if (is_moved(i)) continue;
    pinstruction(pos) = initial_record(i);
    lookup[size_t(pos)] = i;
    ++pos;
  }
  const int32_t placed = pos;  // positions 1 .. placed-1 hold the unmoved records
  for (int m = 0; m < current_state.moved_count; ++m) {
    const int32_t k = current_state.moved[m];
    bb_inst r = initial_record(k);
    // For a moved increment, the prolog or the previous pass has already stepped the base. An
    // access at 8 that stood before a step of 16 therefore becomes -8; accesses that followed the
    // step stay as they are.
    if (r.opcode == maddiu) {
      // The increment now runs after the accesses it used to precede.
      const int32_t c = displacement(r);
      for (int32_t p = 1; p < placed; ++p) {
        bb_inst &q = pinstruction(p);
        if (!q.is_pseudo() && q.base_reg == r.reg1 && lookup[size_t(p)] < k)
          set_displacement(q, displacement(q) - c);
      }
    } else if (r.base_reg != 64) {
      // The moved access works one iteration ahead: the steps of its base
      // that preceded it in the body have not yet run for that iteration.
      for (int32_t p = 1; p < placed; ++p) {
        const bb_inst &q = pinstruction(p);
        if (q.is_pseudo()) continue;
        // Unmoved records keep their original order, so no later one can have preceded the moved
        // access.
        if (lookup[size_t(p)] > k) break;
        // If a step of 16 stood before a moved access at 0, the access now runs ahead of that step
        // for its iteration and uses 16.
        if (q.opcode == maddiu && q.reg1 == r.base_reg) set_displacement(r, displacement(r) + displacement(q));
      }
    }
    pinstruction(pos) = r;
    lookup[size_t(pos)] = k;
    ++pos;
  }
  // The moves only permute the records before the branch, so the branch and its slot keep their
  // own indices.
  for (int32_t i = b.br_j; i <= n; ++i) {
    pinstruction(i) = initial_record(i);
    lookup[size_t(i)] = i;
  }
  if (reorder && swpipe_debug > 0) dump_bb(n, "during swpipe");
}

// Both arguments are node numbers. The corrections add up over several increments and are applied
// by with_displacement when the copies are made.
void adjust_prolog_epilog_offsets(int32_t inc, int32_t access) {
  if (current_state.moved_count == 0 || !inst_lookup) return;
  const int32_t c = int32_t(int16_t(bbnode[inc].word & 0xffff));
  const int32_t ki = inst_lookup[bbnode[inc].position];
  const int32_t k = inst_lookup[bbnode[access].position];
  const bool placed = bbnode[access].min_address == kPlaced;
  // A moved increment is absent from the epilog, so the step is added back to the access copied
  // there.
  if (is_moved(ki) && !placed) {
    if (size_t(k) < epilog_adjust.size()) epilog_adjust[size_t(k)] += c;
  } else if (!is_moved(ki) && placed) {
    if (size_t(k) < prolog_adjust.size()) prolog_adjust[size_t(k)] -= c;
  }
}

// Replays the schedule on top of the state the first run left behind, so waits carried over from
// the previous pass show up. It changes the nodes' earliest times and the machine state as it
// goes. Starting at 20 and ending at 38 gives 18.
int32_t recompute_time(int32_t time, int32_t words, const std::vector<OutEntry> &schedule, int32_t nodes) {
  if (words <= 0) return 0;
  int32_t cycle = time;
  for (int32_t e = 0; e < words && size_t(e) < schedule.size(); ++e) {
    const OutEntry &s = schedule[size_t(e)];
    int32_t node = -1;
    for (int32_t i = 0; s.position >= 0 && i < nodes; ++i)
      if (bbnode[i].position == s.position) {
        node = i;
        break;
      }
    // A word with no graph node behind it takes one cycle and delays nothing through arcs.
    if (node < 0) {
      start_instruction(cycle, s.word);
      ++cycle;
      continue;
    }
    const int32_t t = start_time(cycle, node);
    for (int32_t a = bbnode[node].afternodes; a != kNone; a = dag_arcs[a].next) {
      const DagArc &arc = dag_arcs[a];
      // Negative latencies are special marks, not times, and count as no delay.
      const int32_t ready = t + (arc.latency < 0 ? 0 : arc.latency);
      DagNode &target = bbnode[arc.target];
      // The earliest start is only ever raised, so the slowest predecessor decides.
      if (ready > int32_t(target.earliest)) target.earliest = uint16_t(ready);
    }
    start_instruction(t, s.word);
    cycle = t + bbnode[node].n_insts;
  }
  const int32_t result = cycle - time;
  if (swpipe_debug > 2 && result != time) std::printf("TIME CHANGED, new time %d, old time %d\n", result, time);
  return result;
}

namespace {

int32_t block_line(int32_t block) {
  const BlockNode &b = bb_nodes[size_t(block)];
  for (int32_t i = b.n_records; i >= 1; --i)
    if (!initial_record(i).is_pseudo()) return initial_record(i).line;
  return 0;
}

// Saturates, so kRanOutOfRegs becomes 32767 and still compares as worse than a real time.
int16_t as_time(int32_t t) { return int16_t(t > 0x7fff ? 0x7fff : t); }

// Sets up the next attempt: a fresh pool, no ranges, no corrections.
int32_t next_attempt() {
  set_avail_regs();
  free_live_ranges(live_range);
  std::fill(prolog_adjust.begin(), prolog_adjust.end(), 0);
  std::fill(epilog_adjust.begin(), epilog_adjust.end(), 0);
  // Read from current_state, so callers must set that before asking for the next attempt.
  use_symb_regs = current_state.symbolic != 0;
  num_fp_stalls = 0;
  return 0;
}

// Back to the best schedule seen, as the last attempt.
int32_t back_to_best(int32_t block) {
  current_state = best_state;
  final_schedule = true;
  if (best_state.moved_count > 0) rearrange_loopbb(block);
  else cleanup_after_swpipe();
  return next_attempt();
}

int32_t accept_symbolic() {
  free_live_ranges(live_range);
  return 2;
}

}  // namespace

int32_t analyze_schedule(int32_t time, int32_t nodes, int32_t block, bool, const std::vector<OutEntry> &schedule,
                         int32_t words) {
  const bool ran_out = time == kRanOutOfRegs;
  if (num_times_called++ == 0) {
    // With no floating-point stalls there is nothing for symbolic registers to gain, so the plain
    // schedule stands.
    if (num_fp_stalls == 0) return 1;
    ++num_symreg_bbs;
    current_state.time = as_time(time);
    best_state = current_state;
    current_state.symbolic = 1;
    return next_attempt();
  }
  // Later attempts of a pipelined body are judged by the time an iteration
  // takes once the loop runs, not by the first iteration's.
  if (num_times_called > 2 && current_state.moved_count > 0 && !ran_out)
    time = recompute_time(time, words, schedule, nodes);
  current_state.time = as_time(time);
  const int32_t best = best_state.time, now = current_state.time;
  if (swpipe_debug > 0) {
    std::printf("old time = %d, new time = %d, fp stalls = %d, line %d  ", best, time, num_fp_stalls,
                block_line(block));
    std::printf(ran_out ? "* RAN OUT OF REGS *\n" : now > best ? "* WORSE *\n" : now < best ? "* BETTER *\n"
                                                                                      : "* SAME *\n");
  }
  if (num_times_called == 2) {
    if (ran_out) return back_to_best(block);
    if (num_fp_stalls == 0) return accept_symbolic();
    // Saved before sw_pipelinable writes its moved list into current_state, so the fallback stays
    // an unpipelined body.
    if (now < best) best_state = current_state;
    if (!swpipe_opt || !sw_pipelinable(block, nodes)) {
      if (now <= best) return accept_symbolic();
      return back_to_best(block);
    }
    if (swpipe_debug > 0) std::printf(" FOUND SOFTWARE PIPELINABLE LOOP, line %d\n", block_line(block));
    // Comes before the pick, which translates positions through the lookup set up here.
    init_for_swpipe(block);
    if (!pick_inst_to_move(nodes)) {
      cleanup_after_swpipe();
      if (now <= best) return accept_symbolic();
      return back_to_best(block);
    }
    rearrange_loopbb(block);
    return next_attempt();
  }
  free_live_ranges(live_range);
  // Success needs both no stalls and a better time, unless this is the final repeat. The result
  // tells the caller whether the records describe a pipelined loop.
  if (final_schedule || (num_fp_stalls == 0 && now < best))
    return current_state.moved_count > 0 ? 3 : current_state.symbolic ? 2 : 1;
  // One cycle worse is tolerated, since a further move may still pay off: with a best of 20, 21
  // goes on and 22 goes back.
  if (now > best + 1) return back_to_best(block);
  if (now < best) best_state = current_state;
  restore_dag(nodes);
  if (pick_inst_to_move(nodes)) {
    rearrange_loopbb(block);
    return next_attempt();
  }
  return back_to_best(block);
}

void update_dag(int32_t block, int32_t nodes) {
  if (bb_nodes[size_t(block)].succ2 != block) return;
  auto fbit = [](int r) { return 1u << (31 - r); };
  for (int32_t n = 0; n < nodes; ++n) {
    DagNode &d = bbnode[n];
    // Nodes that already have successors are passed over; the rest may still feed the next
    // iteration.
    if (d.afternodes != kNone) continue;
    FpOperands o;
    if (!fp_operands(d.word, o) || o.dest < 0) continue;
    // Without 32 separate registers, values live in even-odd pairs and are compared by the even
    // number.
    const int reg = fp32regs ? o.dest : o.dest & ~1;
    const int latency = compute_latency(d.word, 0);
    auto reads = [&](int32_t m) {
      FpOperands u;
      if (!fp_operands(bbnode[m].word, u)) return false;
      for (int s = 0; s < 2; ++s)
        if (u.src[s] >= 0 && (u.src[s] == reg || (!fp32regs && u.src[s] == (reg | 1)))) return true;
      return false;
    };
    auto writes = [&](int32_t m) {
      FpOperands u;
      return fp_operands(bbnode[m].word, u) && u.dest >= 0 && (u.dest == reg || (!fp32regs && u.dest == (reg | 1)));
    };
    auto carry = [&](int32_t m) {
      add_carried_arc(n, m, latency);
      // Raises the node's remaining cycles so that its priority reflects the wait across the back
      // edge.
      if (bbnode[n].aftercycles < latency) bbnode[n].aftercycles = uint16_t(latency);
    };
    if (!(swp_regs & fbit(reg))) {
      // Higher node numbers lie earlier in the block. Readers up to the first write take the value
      // from the previous iteration. Reading is tested before writing because one instruction may
      // do both.
      for (int32_t m = nodes - 1; m > n; --m) {
        if (reads(m)) carry(m);
        if (writes(m)) break;
      }
      continue;
    }
    const LiveRange *range = live_range_for_def(o.dest, d.position);
    if (!(range->flags & kSharesBackEdge)) continue;
    const LiveRange *prev = nullptr, *holder = nullptr;
    // Looks for the range that holds the same register without sharing the back edge; prev ends up
    // as the range just before it.
    for (const LiveRange *r = live_range[range_list(o.dest)]; r; prev = r, r = r->next)
      if (r != range && r->reg == range->reg && (r->flags & kAssigned) && !(r->flags & kSharesBackEdge)) {
        holder = r;
        break;
      }
    if (!holder) continue;
    // Limits the readers to the holder's own span: if the previous range ends at 4 and the holder
    // at 9, positions 5 to 9 get arcs.
    const int32_t after = prev ? prev->last_use : 0;
    for (int32_t m = nodes - 1; m > n; --m) {
      const int32_t pos = bbnode[m].position;
      if (pos > holder->last_use) break;
      if (pos > after && reads(m)) carry(m);
    }
  }
}

void reset_swpipe() {
  // Goes first so that the global record pointers leave the private copy before the rest is
  // cleared.
  cleanup_after_swpipe();
  current_state = best_state = SwpState{};
  index_reg = limit_reg = incr_inst = incr_immed = 0;
  num_times_called = num_fp_stalls = num_swp_loops = num_symreg_bbs = 0;
  final_schedule = false;
  prolog_epilog_records.clear();
}
