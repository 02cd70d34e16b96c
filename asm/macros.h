// The multiply, divide and remainder macros of the assembler: binasm's mul,
// div, rem and their doubleword and overflow-checking kinds expanded into
// machine sequences, by shift chains where those beat the multiplier.
#pragma once

#include <cstdint>

#include "operands.h"
#include "reader.h"
#include "timing.h"

// Registers 0-31, 64 none; `has_imm` says the second operand is `imm`.
void genmul(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm);
void gendmul(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm);
void gendiv(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm);
void genddiv(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm);

// Shift-and-add chains leaving s times n in d.
void smul(uint64_t n, unsigned d, unsigned s);
void sdmul(uint64_t n, unsigned d, unsigned s);

// A divide or remainder by c = plus or minus m, m a power of two; `opcode`
// is that of the enclosing gendiv or genddiv.
void gen_power_of_2_div(unsigned opcode, unsigned rd, unsigned rs, int32_t c, int32_t m);
void gen_power_of_2_ddiv(unsigned opcode, unsigned rd, unsigned rs, int32_t c, int32_t m);

// True when the block's last hi/lo writer can stand for `op rs, rt`.
bool reuse_hilo(unsigned op, unsigned rs, unsigned rt);

// lui r, lefthalf(v); addiu r, r, righthalf(v) rebuilds v.
inline int32_t righthalf(int32_t v) { return int32_t(int16_t(uint16_t(uint32_t(v) & 0xffff))); }
inline int32_t lefthalf(int32_t v) {
  return int32_t(((uint32_t(v) >> 16) + ((uint32_t(v) >> 15) & 1)) & 0xffff);
}

// The HI and LO latencies of the processor come from timing.h; the $at
// warning (macro_error) and the request to end the basic block
// (endofbasicb) from the statement reader.
