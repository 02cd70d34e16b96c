// The instruction encoders: each checks its operands against the operation's
// format, puts in front of the instruction the nops the pipeline hazards ask
// for while reordering is allowed, makes the expansions that belong to single
// instructions and appends the instruction to the block buffer.
#pragma once

#include <cstdint>

// Registers: 0-31 general, 32-63 floating point, 64 none.  Labels are symbol
// records (0 none).
void emitnop(int n);
void emitalu3(unsigned op, unsigned rd, unsigned rs, unsigned rt);
void emitalui(unsigned op, unsigned rt, unsigned rs, int32_t imm);
void emittrap(unsigned op, unsigned rs, unsigned rt, int32_t code);
void emittrapi(unsigned op, unsigned rs, int32_t imm);
void emitfli(unsigned op, unsigned reg, int32_t literal);
void emitfpop(unsigned op, unsigned fd, unsigned fs, unsigned ft);
void emitbcond(unsigned op, unsigned rs, int32_t label, int32_t offset);
void emitbene(unsigned op, unsigned rs, unsigned rt, int32_t label, int32_t offset);
void emitcoproc(unsigned op, int32_t function);
void emitjump(unsigned op, int32_t label, int32_t address);
void emitloadstore(unsigned op, unsigned rt, int32_t offset, unsigned base);
void emitcache(unsigned op, unsigned base, int32_t offset, int32_t cacheop);
void emitshift(unsigned op, unsigned rd, unsigned rt, int32_t amount);
void emitreg2(unsigned op, unsigned r1, unsigned r2);
void emitspec(unsigned op, int32_t code);
void emitmvcoproc(unsigned op, unsigned rgen, unsigned rcop);
void loadimmed(int32_t value, unsigned reg);

// The delay loop under -f3: $at counts n down in a branch to itself.
void do_spinloop(int32_t n);
// Spin count of a floating-point operation under -f3.
int32_t fp_spin_count(unsigned op);

// The mark the R6000 halfword workaround leaves in its andi's symbol field.
inline constexpr int32_t kLhuWorkaroundMark = 91;

// Clears both movable marks of block records first..last and marks the code
// as not to be reorganized.
void mark_unmovable(int32_t first, int32_t last);
inline int32_t power2(int32_t n) { return int32_t(1u << n); }
