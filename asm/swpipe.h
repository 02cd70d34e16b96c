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

void reset_swpipe();
