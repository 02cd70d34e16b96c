// The assembler's opcode tables: machine-operation templates and formats, the
// map from binasm opcodes to operand-form parsers and machine operations, and
// the operation sets by which the passes classify instructions.  Built once
// after the options (the instruction-set level counts), constant afterwards.
#pragma once

#include <cstdint>

#include "binasm.h"
#include "globals.h"
#include "platform/mipsops.h"

using enum mips::Mop;  // the machine operations m...

inline constexpr int kNumOps = 300;
inline constexpr int kNumAsmOps = binasm_op_count;  // 380

// Instruction formats the encoders check (opcodeformat).
enum OpFormat : uint8_t {
  alui = 0, bene, bcond, special, jump, coproc, loadstore, unused_format, fpop, trapi, cache
};

// A set over machine operations 0-319: operation n is bit 31 - n % 32 of word
// n / 32.  Operations from 320 up are in no set.
struct OpSet {
  uint32_t w[10];
  bool has(unsigned op) const { return op < 320 && (w[op >> 5] >> (31 - (op & 31))) & 1; }
  void add(unsigned op) { if (op < 320) w[op >> 5] |= 1u << (31 - (op & 31)); }
  void add_range(unsigned lo, unsigned hi) { for (unsigned i = lo; i <= hi; ++i) add(i); }
};
// The same over binasm opcodes 0-383.
struct AsmSet {
  uint32_t w[12];
  bool has(unsigned op) const { return op < 384 && (w[op >> 5] >> (31 - (op & 31))) & 1; }
  void add(unsigned op) { if (op < 384) w[op >> 5] |= 1u << (31 - (op & 31)); }
  void add_range(unsigned lo, unsigned hi) { for (unsigned i = lo; i <= hi; ++i) add(i); }
};

extern uint32_t op_template[kNumOps];  // `template`: the word with all operand fields zero
extern uint8_t opcodeformat[kNumOps];
extern uint16_t asm2op[kNumAsmOps];
extern uint8_t asm2asmformat[kNumAsmOps];

extern OpSet branchops, br_always_ops, br_likely_ops, fp_branch_ops, jump_ops, call_ops,
    jump_or_call_ops, loadops, storeops, doubles, alu3ops, trapops, hilo_defs, hilo_uses, fpops,
    any_fp_op, fpdouble, fpextended, fp_compare_ops, fp_control_ops, c0_ops, coproc123_ops,
    c0123_moves, gp_fp_moves, hasdelayops, movableops, mark2ops, mark3ops, mark4ops;
extern AsmSet word_aligned_ops, half_aligned_ops, double_aligned_ops;

// Registers known never to overlap as bases ($0, $gp, $sp): a set over the 65
// register numbers, three words, register r at bit 31 - r % 32 of word r / 32.
extern uint32_t knownregs[3];
inline bool in_knownregs(unsigned r) { return r < 96 && (knownregs[r >> 5] >> (31 - (r & 31))) & 1; }

// regnum: the 5-bit field value of a register number (32 + n gives n, 64 gives 0).
inline uint32_t regnum(unsigned r) { return r >= 64 ? 0 : r & 31; }

void initopcodes(unsigned op, uint32_t word, uint8_t format);
void initasmcodes(unsigned asmop, uint8_t form, unsigned op);
// op on MIPS II and up, 0 (a macro) on MIPS I.
unsigned double_op(unsigned op);

// Builds every table and set of this unit for the current isa, and the call
// and return register sets for the current optflag.
void build_opcode_tables();
void init_j_def_live();
