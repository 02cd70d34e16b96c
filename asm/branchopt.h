// Branch optimisation: a descriptor of every block written, and at the end
// of assembly a flow graph over them whose liveness lets the delay slots that
// still hold a nop take a copy of the branch target's first instruction.
#pragma once

#include <cstdint>

#include "globals.h"

struct BlockDesc {
  BlockDesc *link = nullptr;    // creation order reversed; rebuilt by the traversal
  BlockDesc *next = nullptr;    // forward chain from firstblock
  BlockDesc *fall = nullptr;    // successor when the branch is not taken
  BlockDesc *target = nullptr;  // successor at the branch target
  RegSet regs_defined{};
  RegSet live_in{};
  RegSet live_out{};
  RegSet first_defines{};
  int32_t start = 0;  // text address of the first word
  int32_t end = 0;    // text address of the last word
  // Text address of the instruction before the last (the closing branch or
  // the load whose delay the last word fills): nops the hazards need may
  // follow the last instruction, so it need not lie at end - 4.
  int32_t before_at = 0;
  bool visited = false;
  bool ends_in_branch = false;
  bool unconditional = false;
  bool slot_is_nop = false;
  bool first_eligible = false;
  bool first_no_trap = false;
  // The first instruction asks for distance to what follows it beyond the
  // registers it writes (a read of HI or LO before a write of them, a
  // floating-point compare or operation under the rules that space them).
  bool first_needs_distance = false;
  bool starts_with_jr = false;
  RegSet last_defines{};
  RegSet first_uses{};
  uint16_t branch_opcode = 1;
};

extern BlockDesc *firstblock, *lastblock;
extern int32_t total_slots;         // branch delay slots seen
extern int32_t reorg_slots_filled;  // of those, filled before the branch optimisation

// Records the current block, written from start to end (the address of its
// last word); before_at is where the instruction before its last instruction
// was written (-1: at end - 4).
void setblock(int32_t start, int32_t end, int32_t before_at = -1);
void branchreorder();
void chainnext();
void build_graph();
void traverse(BlockDesc *b);
void compute_lifetimes();
// Returns the number of slots filled.
int32_t fill_branches();
int32_t percentage(int32_t n);
void diagnose_block(const BlockDesc *b);
void print_regset(const RegSet &s);

// Forgets every descriptor (start of a run).
void reset_branchopt();
