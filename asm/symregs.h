// Symbolic floating-point registers of the list scheduler: registers a block
// uses only internally are renamed per definition (live ranges), so that
// independent computations sharing a register need not wait for each other,
// and real registers are handed out again from a pool in schedule order.
#pragma once

#include <cstdint>

struct LiveRange {
  int32_t def;       // block index of the definition, -1 none yet
  int32_t last_use;  // block index of the last reader, -1 none
  int8_t reg;        // real register, -1 none
  uint8_t flags;
  int16_t count;     // references not yet written out
  LiveRange *next;   // later in program order
};

inline constexpr uint8_t kUseEven = 0x01, kDefEven = 0x02, kUseOdd = 0x04, kDefOdd = 0x08;
inline constexpr uint8_t kSharesBackEdge = 0x10, kAssigned = 0x20;

// The registers still reassignable while the graph is built.
extern uint32_t swp_regs;
extern LiveRange *live_range[32], *sv_live_range[32];
extern int32_t avail_regs[32], avail_reg_top, max_avail_regs;

// The floating-point operands of one instruction word: register numbers
// 0..31 (-1 none), whether each names a double, and where it sits.
struct FpOperands {
  int8_t dest = -1, src[2] = {-1, -1};
  bool dest_dbl = false, src_dbl[2] = {false, false};
  uint8_t dest_shift = 0, src_shift[2] = {0, 0};
};
// False for a word touching floating-point registers in a form the renaming
// does not take apart.
bool fp_operands(uint32_t word, FpOperands &ops);

void init_symregs(int32_t block, uint32_t fmask);
void process_symbolic_def(int reg, int32_t index);
void process_symbolic_use(int reg, int32_t index);
void set_avail_regs();
int get_new_reg();
void get_specific_reg(int r);
bool is_reg_free(int r);
void release_reg(int r);
int32_t num_regs_available(uint32_t word, int32_t index);
uint32_t assign_real_regs(uint32_t word, int32_t index);
int32_t update_live_ranges();
void free_live_ranges(LiveRange **heads);
LiveRange *live_range_for_def(int n, int32_t index);
int32_t compute_latency(uint32_t word, int32_t dflt);
bool is_node_better(int32_t candidate, int32_t current, int32_t latency_c, int32_t latency_b, int32_t regs_c,
                    int32_t regs_b);
// The list a register's ranges are on (a pair's without fp32regs).
int range_list(int fpreg);
bool is_symbolic(int fpreg);
