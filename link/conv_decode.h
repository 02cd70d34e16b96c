// The code conversion's instruction vocabulary: instruction classes, which
// registers an instruction names, reads and writes, the template builder,
// and the search for a free scratch register.
#pragma once

#include <cstdint>

#include "conv_records.h"

// Instruction-class flags.
enum : uint32_t {
  IMMED = 0x1,          // addiu, sltiu, lui
  TARGET = 0x2,         // 26-bit jump target
  SPECIAL_FMT = 0x20,
  HAS_RS = 0x40,
  HAS_RT = 0x80,
  HAS_RD = 0x100,
  ESCAPE = 0x400,       // the row escapes to a second table
  IMM_OFFSET = 0x800,   // every other 16-bit immediate or offset
  LOAD = 0x1000,
  STORE = 0x2000,
  BRANCH = 0x4000,      // branch or jump: has a delay slot
  SYSTEM = 0x8000,      // syscall, break
  WRITES_RT = 0x10000,
  WRITES_RD = 0x20000,
  WRITES_RS = 0x40000,
  PCREL = 0x80000,
  LINK = 0x100000,
  COP_LOAD = 0x200000,
};

// Register numbers of the converted code.
enum : int { AT = 1, T6 = 14, T7 = 15, T8 = 24, T9 = 25, GP = 28, SP = 29, FP = 30, RA = 31 };

extern const uint32_t opcodes[64];
extern const uint32_t special_opcodes[55];
extern const uint32_t bcond_opcodes[20];
extern const uint32_t cop_opcodes[13];

// Templates the rewrites fill through make_inst.
inline constexpr uint32_t _subu = 0x00000023, _addiu = 0x24000000, _addu = 0x00000021,
                          _lui = 0x3c000000, _lw = 0x8c000000, _sw = 0xac000000,
                          _j = 0x08000000, _jr = 0x00000008, _jalr = 0x0000f809,
                          _b = 0x1000fff5, _bal = 0x0411fff3, _jal = 0x0c000001, _nop = 0,
                          _ori = 0x34000000;

// The class table of an instruction, its row count and the row; an index
// at or past the count means the instruction is unclassified.
struct escape_result {
  const uint32_t *table;
  int rows;
  int index;
};
escape_result escape(uint32_t inst);
// The class of an instruction, 0 when unclassified: escape's rows, looked
// up in place (the conversion asks it of every word many times over).
inline uint32_t inst_class(uint32_t inst) {
  const uint32_t op = inst >> 26, c = opcodes[op];
  if (!(c & ESCAPE)) return c;
  uint32_t i;
  switch (op) {
    case 0: i = inst & 63; return i < 55 ? special_opcodes[i] : 0;
    case 1: i = (inst >> 16) & 31; return i < 20 ? bcond_opcodes[i] : 0;
    case 16: case 17: case 18: case 19: i = (inst >> 21) & 15; return i < 13 ? cop_opcodes[i] : 0;
    default: return 0;
  }
}
int is_inst(uint32_t inst, uint32_t mask);
// rs, rt and rd of the fields the class has, -1 for the others.
void which_regs(uint32_t inst, int *rs, int *rt, int *rd);
void setup_change_regs(uint32_t inst, change_rec *c);
uint32_t make_inst(uint32_t tmpl, uint32_t a, uint32_t b, uint32_t c);
inline void make_inst(uint32_t *dest, uint32_t tmpl, uint32_t a, uint32_t b, uint32_t c) {
  *dest = make_inst(tmpl, a, b, c);
}

int sets_reg(uint32_t inst, const change_rec *c, int reg, bool use_record);
// The registers an instruction writes (bit r: sets_reg of r).
uint32_t regs_written(uint32_t inst);
int only_sets_reg(uint32_t inst, const change_rec *c, int reg, bool use_record);
int uses_reg(uint32_t inst, const change_rec *c, int reg, bool use_record);
int op_is_load(uint32_t inst);
// The general registers an instruction reads and writes (bit r for register
// r, never register 0), as the machine runs it: the class tables give a
// coprocessor's own operations the move rows, whose rt field there names a
// coprocessor register.
void gpr_effects(uint32_t inst, uint32_t *use, uint32_t *def);
// Whether inst loads general register r (not 0) from memory: the next word
// must not read r (MIPS I's load delay).
inline bool loads_reg(uint32_t inst, int r) {
  return r > 0 && op_is_load(inst) && int((inst >> 16) & 31) == r;
}
// The register that word w reads inside the load delay of `last` (the word
// before it; `before_last` the one before that), or 0: w reads what last
// loads, and last is no lwl (which merges) and no ll (of an ISA that waits
// for a load), nor the delay slot of a branch that never falls through to w.
int read_in_load_delay(uint32_t before_last, uint32_t last, uint32_t w);

inline bool is_jal_or_jalr(uint32_t inst) {
  return (inst >> 26) == 3 || ((inst >> 26) == 0 && (inst & 63) == 9);
}

// What the conversion makes of a word: MIPS I, one of the words past MIPS I
// that it takes (ll, sc, sync, a branch-likely that does not link), or a
// word it does not take.
enum : int { WORD_UNKNOWN = 0, WORD_MIPS1, WORD_LL, WORD_SC, WORD_SYNC, WORD_LIKELY };
int word_kind(uint32_t w);
inline bool is_ll(uint32_t w) { return (w >> 26) == 48; }
inline bool is_sc(uint32_t w) { return (w >> 26) == 56; }
// The branch that goes where branch-likely w falls through (its registers,
// offset 0): beql becomes bne, bltzl bgez, bc1fl bc1t, ...
uint32_t opposite_of_likely(uint32_t w);
// The pass before the conversion's phases: a word the conversion does not
// take is refused, naming object, procedure and instruction; a
// branch-likely whose delay slot the rewrite cannot give to the taken way
// alone is refused; the others are marked (change_rec::likely) and the
// word after their slot becomes a branch target.  Each word read inside the
// load delay of the word before it is marked too (input_delay_read).
// Returns whether s holds words that run only where loads interlock (ll,
// sc, sync, branch-likely).
bool screen_words(conv_section *s);
// Refuses word w at word i of s, naming object and procedure: `what` says
// what it is and why.
[[noreturn]] void refuse_word(const conv_section *s, int i, uint32_t w, const char *what);

// Registers free (dead) and named later in the block (used) at word i of
// the procedure's section.
void register_usage(const conv_section *s, int i, const proc_entry *p, uint32_t *dead,
                    uint32_t *used);
// A scratch register free at word i, not in exclude, or -1.
int find_reg(const conv_section *s, int i, uint32_t exclude);
// The round-robin position of find_reg (tests start it afresh).
void reset_find_reg();
