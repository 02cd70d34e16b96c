// The list scheduler: the default per-block pass of reorder mode.  It builds
// the block's dependence graph, orders the instructions cycle by cycle against
// a model of the processor's units, adds the nops that hazards not interlocked
// need, writes the words into the text and records a descriptor of the block
// for the branch optimisation.
#pragma once

#include <cstdint>
#include <vector>

#include "globals.h"

struct OutEntry {
  uint32_t word;
  int32_t rld_index, symbol, line, file, position;
};

// The scheduled block; `address` is 4 x the entries used.
extern std::vector<OutEntry> outbuf;
extern uint32_t address;

// Scheduler and unit state, cleared at the start of every schedule.
extern uint32_t sched_end;  // offset the block must reach before it ends
extern int32_t first_node, last_node;
extern bool final_nop;
extern int32_t branch_start, logical_start, shift_start, add_start, data_bus_start, cop_start[4];
extern int32_t fp_unit_start, fp_add_unit_start, fp_multiply_unit_start, fp_divide_unit_start;
extern uint64_t fp_add_unit_reserved, r4010_w_reserved, r4010_a_reserved, r4010_s_reserved;
extern int32_t fp_state_updated;

// The block descriptor read by the branch optimisation.  It overlaps the
// classic reorganizer's descriptor of the same blocks; they are to become one
// record when both passes are in.
struct SchedBlockDesc {
  int32_t block;  // block node index
  RegSet regs_defined, live_in, first_defs, first_uses, last_defs;
  int32_t start, end;
  bool first_eligible, first_cannot_trap, ends_in_branch, slot_is_nop, unconditional, starts_with_jr_nop;
};
// Only the previous block's descriptor is ever read again, so it alone is
// kept: last_bb_desc numbers it among the descriptors made so far (-1 none).
// last_bb_fill: it ends in a forward conditional branch whose slot holds an
// added nop.
extern SchedBlockDesc last_sched_block;
extern int32_t last_bb_desc;
extern bool last_bb_fill;
// total_slots and reorg_slots_filled are the branch optimisation's counters (branchopt.h).
// Procedure facts the pseudo records give the scheduler.
extern uint32_t saved_fpmask;
extern int32_t loop_number, loop_flag;

void new_reorganize(int32_t n, int32_t block);
int32_t schedule_dag(int32_t n_nodes, int32_t &cycles);
int32_t start_time(int32_t cycle, int32_t node);
void start_instruction(int32_t time, uint32_t word);
void appendoutbuf(uint32_t word, int32_t rld, int32_t symbol, int32_t line, int32_t file, int32_t position);
void appendinst(int32_t node, int32_t time, int32_t cycle);
void appendmoreinst(int32_t cell, int32_t node, int32_t cycle);
void copy_schedule_to_output(int32_t n, int32_t count, const std::vector<OutEntry> &buffer, int32_t block);
void setblock(int32_t block);
// Writes a software-pipelined loop: the prolog, the count kernel words of
// outbuf, the epilog.
void handle_prolog_and_epilog(int32_t n, int32_t count, int32_t block);
bool eligible(uint32_t word);
bool cannot_trap(uint32_t word);
bool def_not_live(uint32_t word, RegSet &defs, RegSet &uses);

// Start-up state of the scheduler's program-wide records (tests, new runs).
void reset_sched();
