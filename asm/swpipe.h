// Software pipelining of counted single-block loops: the attempt state, the
// rearranged loop body and the prolog and epilog that run the moved
// instructions for the first iteration and the rest of the last one.
#pragma once

#include <cstdint>
#include <vector>

#include "bbinst.h"
#include "scheduler.h"

inline constexpr int kMaxMoved = 24;

struct SwpState {
  int16_t time;
  uint16_t increment;  // block index of the index increment once moved, 0 not moved
  int32_t symbolic;
  uint8_t moved_count;
  uint32_t backedge_regs;
  uint16_t moved[kMaxMoved];  // block indices, ascending
};
extern SwpState current_state, best_state;

// The loop the closing branch counts.
extern int32_t index_reg, limit_reg, incr_inst, incr_immed;
// Stall cycles of floating-point work in the last attempt, and the counters.
extern int32_t num_times_called, num_fp_stalls, num_swp_loops, num_symreg_bbs;
extern bool final_schedule;
// Displacement corrections of the prolog and epilog copies, per block index.
extern std::vector<int32_t> prolog_adjust, epilog_adjust;

// Adds the stall to num_fp_stalls when the word is floating-point work.
void count_FP_stalls(int32_t stalls, uint32_t word);

bool is_moved(int32_t index);
// Points the block records at a private copy of the block (n records) in
// which the body is rearranged; inst_lookup starts as the identity.
void init_for_swpipe(int32_t block);
void cleanup_after_swpipe();
// The block's own records while a private buffer is in use.
const bb_inst &initial_record(int32_t index);

// Build the prolog and the epilog from the kernel's count scheduled words and
// its renumbering (schedule position to block index) into the records that
// pinstruction then reads (prolog_epilog_records); both return the count.
int32_t generate_prolog(int32_t block, int32_t count, const std::vector<OutEntry> &schedule,
                        const std::vector<int32_t> &map);
int32_t generate_epilog(int32_t block, int32_t count, const std::vector<OutEntry> &schedule,
                        const std::vector<int32_t> &map);

// Record access of the pipeliner: the block records the scheduler reads are
// switched to one buffer and back.
class RecordView {
 public:
  explicit RecordView(std::vector<bb_inst> &records);
  ~RecordView();
  RecordView(const RecordView &) = delete;
  RecordView &operator=(const RecordView &) = delete;

 private:
  bb_inst *heap_;
  int32_t first_, pseudo_first_;
};
// The records generate_prolog and generate_epilog build (record 0 unused).
extern std::vector<bb_inst> prolog_epilog_records;

// The loop shape the pipeliner takes: the block is its own taken successor,
// closed by bne with a nop in its slot, the index stepped by at most one
// addiu and the limit never written.  Sets index_reg, limit_reg, incr_inst,
// incr_immed and, for a usable increment, the first moved instruction.
bool sw_pipelinable(int32_t block, int32_t nodes);
// Counts every arc but the increment arcs back into the targets' `before`.
void restore_dag(int32_t nodes);
// Inserts a block index into the ascending list of moved instructions.
void add_to_moved_insts(int32_t index);
// Picks the next instruction to move to the end of the body: 1 when one was.
int32_t pick_inst_to_move(int32_t nodes);
// Builds the body in the private buffer: the unmoved records, then the moved
// ones with their displacements corrected, then the transfer and its slot.
void rearrange_loopbb(int32_t block);
// The correction the prolog or epilog copy of an access needs when the
// scheduler lowers its displacement over the increment arc from `inc`.
void adjust_prolog_epilog_offsets(int32_t inc, int32_t access);
// The steady-state time of the kernel: its schedule replayed once more from
// cycle `time`.
int32_t recompute_time(int32_t time, int32_t words, const std::vector<OutEntry> &schedule, int32_t nodes);

// The cycles of an attempt that found no order under register pressure.
inline constexpr int32_t kRanOutOfRegs = 0x7fffffff;
// Judges a schedule of `words` words and `time` cycles: 0 asks for another
// attempt (use_symb_regs set from the state), 1 keeps it as plain, 2 as
// scheduled with symbolic registers, 3 as a pipelined loop.
int32_t analyze_schedule(int32_t time, int32_t nodes, int32_t block, bool symbolic,
                         const std::vector<OutEntry> &schedule, int32_t words);
// Loop-carried arcs of a single-block loop's graph.
void update_dag(int32_t block, int32_t nodes);

void reset_swpipe();
