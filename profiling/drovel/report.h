// drovel's report sections, one function each, in the order print calls
// them; the figures they share are file-level, as print leaves them.
#pragma once

#include <cstdint>

#include "model.h"

namespace drovel {

// The instruction and cycle totals as doubles, set by print.
extern double dinstructions, dcycles;
// Set by the miscellaneous statistics, read by the save/restore report.
extern uint32_t loads, stores;
// The sum of the per-producer floating-point waits, set by the cycle breakdown.
extern double fp_result_wait_cycles;
// The opcode names in the order the static frequency sorts them.
extern const char *s_opname[kOps];

void print_cycle_breakdown();
void print_miscellaneous_statistics();
void print_stall_distribution();
void print_bb_distribution();
void print_instruction_concentration();
void print_register_save_restore();
void print_framesize_distribution();
void print_opcode_frequency();
void print_bitlength(const uint32_t *histogram, const char *title);
void print_static_opcode_frequency();
void print_register_use();
void print_profile();
uint32_t table_sum(const uint32_t *histogram);

}  // namespace drovel
