// drovel's block timing model: every executed block replayed through an
// in-order pipeline with separate integer units, a shared data bus, a
// multiply/divide unit and a floating-point unit; the run totals it leaves,
// and the report.
#pragma once

#include <cstdint>

namespace drovel {

constexpr int kOps = 244;
// Names by opcode index; opname is the report's copy, which it sorts.
extern const char *const opname_fixed[kOps];
extern const char *opname[kOps];
// Entries of the pseudo-instructions.
enum Pseudo {
  kNop = 224, kLnop, kBnop, kJnop, kBeqz, kBnez, kBeqzl, kBnezl, kMove, kLi, kMtc1, kMfc1, kCtc1, kCfc1,
  kBc1f, kBc1t, kBc1fl, kBc1tl, kB, kBal,
};

// A 64-bit counter: two words, low word first.
struct C64 {
  uint32_t w[2] = {};
  double d() const { return double(w[1]) * 4294967296.0 + double(w[0]); }
  uint64_t u() const { return uint64_t(w[1]) << 32 | w[0]; }
};

struct Totals {
  C64 instructions, cycles, instruction_issue_cycles, annulled_instructions, nonsequential_cycles,
      result_wait_cycles, data_bus_wait_cycles, mul_wait_cycles, div_wait_cycles, shiftv_cycles, bbend_cycles, bbs;
  uint32_t add_busy_cycles, logical_busy_cycles, shift_busy_cycles, minstall_cycles;
  uint32_t s_instructions, s_bbs, relocated_instructions;
  uint32_t slt_branch, li_branch, jr_non31;
  uint32_t branch_to_branch, branch_to_branch_taken, branch_target_opt, skip, addui_count;
  uint32_t load_load_count, branch_load_count;
  uint32_t backwardtaken, backwarduntaken, forwardtaken, forwarduntaken;
  uint32_t takenbnop, untakenbnop, fubtbnop;
  uint32_t staticuntakens, staticuntakenmiss, statictakens, statictakenmiss;
  uint32_t maxcount, maxbbsize;
  uint32_t stall_count[21], bbdist[21], bbcyclesdist[21];
  double bbsize_h, bbsize_g;
  // 65 entries: a procedure may save all 32 general and 32 floating registers.
  uint32_t registers_saved[65], framesize_bits[34];
  uint32_t register_use[32], base_register_use[32], fp_register_use[32];
  uint32_t shift_bits[34], addi_bits[34], slti_bits[34], log_bits[34], li_bits[34], lui_bits[34], branch_bits[34],
      loadstore_bits[34], sp_displacement_bits[34], gp_displacement_bits[34];
  uint32_t opcount[kOps], s_opcount[kOps];
  // Floating point.
  C64 fp_add_unit_wait_cycles, fp_multiply_unit_wait_cycles, fp_divide_unit_wait_cycles, fp_cond_wait_cycles,
      fp_other_wait_cycles;
  uint32_t fp_overlap_cycles, fp_muladd_count;
  // By the opcode index of the instruction that produced the value waited for.
  uint32_t fpop_wait_cycles[kOps], fpop_use_count[kOps];
};
extern Totals tot;

// Clears the totals and the procedure attribution (for a fresh run).
void model_reset();
void analyze_bb(const uint32_t *code, const uint32_t *map, uint32_t n, uint32_t address);
// After the last block: the procedure collecting the run gets its share.
void finish_blocks();

// The R4010's stage masks, indexed as the latency tables: bit k set means
// the stage is busy k cycles after issue.
extern const uint32_t (&r4010_a)[64 * 5];
extern const uint32_t (&r4010_s)[64 * 5];

// v shifted left by n, kept inside the word: a count of 32 or more holds
// every bit (when v has any), a negative count none.
uint32_t shl_sat(uint32_t v, int64_t n);

bool isbranch(uint32_t word);
bool isload(uint32_t word);
int bitcount(uint32_t mask);

// The report after the walk (report.cpp).  It sorts the opcode counts and
// the procedure table and reuses the block arrays, so it runs once.
void print(int argc, char **argv);

}  // namespace drovel
