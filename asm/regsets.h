// The reorder tests of the classic reorganizer and the branch optimisation:
// register sets of operands, whether two instructions may change places,
// whether one may follow another without a nop, what may sit in a branch
// delay slot and what cannot trap.
#pragma once

#include <cstdint>

#include "bbinst.h"
#include "opcodes.h"

// The set one register operand denotes, by register number 0-64.
extern RegSet reg_mask[65];   // general registers 1-31
extern RegSet regf_mask[65];  // registers 1-63
extern RegSet reg2_mask[65];  // the even-odd pair of an even register
extern RegSet reg4_mask[65];  // the aligned group of four

// Operations allowed in a branch delay slot, and those that cannot trap.
extern const OpSet delay_slot_ops;
extern const OpSet no_trap_ops;

// While setblock judges a block's first instruction, its index: that word is
// copied into a delay slot, not moved, so it may be one that must keep its
// place.  0 at every other time: a rewrite of the next block must not take
// the previous block's index for one of its own records.
extern int32_t frst_index;

// Register sets of block record i of the current block.
RegSet uses_of(int32_t i);
RegSet defs_of(int32_t i);

bool uses_or_defs(int32_t index, unsigned reg);
bool canswitch(int32_t ci, int32_t cj);
bool all_swaps_ok(int32_t a, int32_t from, int32_t to);
bool noconflict(int32_t i, int32_t j, bool far);
void swapbb(int32_t i, int32_t j);
bool eligibleinbranch(int32_t i, bool allow_relocation);
bool no_trap(int32_t i);
// Whether the operation of record r may sit in a branch delay slot at all
// (eligibleinbranch without its movability and relocation rules).
bool fits_delay_slot(const bb_inst &r);

// The places of the current block that every rewrite leaves alone: each
// branch or jump; for one that is not the block's closing transfer, its
// delay slot; and for a branch with a fixed displacement (the skips and
// loops of a macro), every word it counts.  A record may neither leave nor
// take such a place, and only a word that fits a delay slot may take the
// closing transfer's slot.  Moving a run of records by one place as a whole
// (the rotation to the top of the block) keeps them.  find_pinned_records
// reads the block afresh; the rewrites call it before they move anything.
void find_pinned_records();
bool is_pinned(int32_t i);
// Whether the record at `from` may change places with the one at `to`.
bool may_move(int32_t from, int32_t to);

// A placeholder nop: a slot the reorganizer may fill or drop.
inline bool is_placeholder(const bb_inst &r) { return r.opcode == mnop && r.op_movable; }
inline bool is_branch_or_jump(unsigned op) { return branchops.has(op) || jump_or_call_ops.has(op); }

// Trace helpers on standard output: a boolean right-aligned in a field.
void trace_bool(bool value, int width);
