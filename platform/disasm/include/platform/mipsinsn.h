// The MIPS I-IV instruction table.  One row per instruction form: the
// disassembler decodes by mask and match over it, and the assembler, the
// schedulers and the link editor's code conversion read the same rows for
// encodings, operand patterns and register effects.
//
// Row order matters for decoding: where two rows match one word, the first
// wins.  Alias rows (nop, move, li, b, beqz ...) therefore come before the
// instruction they specialise and carry kAlias, so an encoder can skip them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mipsops.h"

namespace mips {

// ---- Instruction fields -------------------------------------------------
constexpr uint32_t op(uint32_t w) { return w >> 26; }
constexpr uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
constexpr uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
constexpr uint32_t rd(uint32_t w) { return (w >> 11) & 31; }
constexpr uint32_t sa(uint32_t w) { return (w >> 6) & 31; }
constexpr uint32_t funct(uint32_t w) { return w & 63; }
constexpr uint32_t imm16(uint32_t w) { return w & 0xffff; }
constexpr int32_t simm16(uint32_t w) { return int32_t(int16_t(uint16_t(w & 0xffff))); }
constexpr uint32_t target26(uint32_t w) { return w & 0x03ffffff; }
// Coprocessor names of the same bit positions.
constexpr uint32_t fmt(uint32_t w) { return rs(w); }
constexpr uint32_t ft(uint32_t w) { return rt(w); }
constexpr uint32_t fs(uint32_t w) { return rd(w); }
constexpr uint32_t fd(uint32_t w) { return sa(w); }
constexpr uint32_t fr(uint32_t w) { return rs(w); }

// Field packers for encoders and for the table below.
constexpr uint32_t OP(uint32_t v) { return v << 26; }
constexpr uint32_t RS(uint32_t v) { return (v & 31) << 21; }
constexpr uint32_t RT(uint32_t v) { return (v & 31) << 16; }
constexpr uint32_t RD(uint32_t v) { return (v & 31) << 11; }
constexpr uint32_t SA(uint32_t v) { return (v & 31) << 6; }
constexpr uint32_t FN(uint32_t v) { return v & 63; }

constexpr uint32_t kMaskOp = 0xfc000000u;
constexpr uint32_t kMaskRs = 0x03e00000u;
constexpr uint32_t kMaskRt = 0x001f0000u;
constexpr uint32_t kMaskRd = 0x0000f800u;
constexpr uint32_t kMaskSa = 0x000007c0u;
constexpr uint32_t kMaskFn = 0x0000003fu;
constexpr uint32_t kMaskImm = 0x0000ffffu;

// Primary opcodes the decoder and the schedulers test directly.
enum Opcode : uint32_t {
  kSpecial = 0, kRegimm = 1, kJ = 2, kJal = 3, kBeq = 4, kBne = 5, kBlez = 6, kBgtz = 7,
  kCop0 = 16, kCop1 = 17, kCop2 = 18, kCop3 = 19, kCop1x = 19,
};

// ---- Row attributes -----------------------------------------------------
enum class Format : uint8_t {
  R,      // SPECIAL register form
  I,      // immediate, branch and memory forms
  J,      // 26-bit jump
  Regimm, // REGIMM branch and trap forms
  Cop,    // coprocessor moves, branches and operations
  Fp,     // coprocessor-1 arithmetic on a format
  Fpx,    // COP1X indexed memory and multiply-add
};

// ISA levels, as a mask of the levels in which a row exists.
enum Isa : uint8_t { kI1 = 1, kI2 = 2, kI3 = 4, kI4 = 8 };
constexpr uint8_t kIsa1up = kI1 | kI2 | kI3 | kI4;
constexpr uint8_t kIsa2up = kI2 | kI3 | kI4;
constexpr uint8_t kIsa3up = kI3 | kI4;
constexpr uint8_t kIsa4 = kI4;
constexpr uint8_t isa_bit(int level) { return uint8_t(1u << (level - 1)); }
constexpr int kMaxIsa = 4;
// Rows of MIPS32 and MIPS32r2 words that no MIPS I-IV level has (SPECIAL2,
// SPECIAL3, rotations): no level decodes them; decode_mips32 names them, so
// that a program meeting such a word can say which it is.
constexpr uint8_t kM32 = 16;

// Register effects and classes.  "Gpr"/"Fpr" name the field that holds the
// register; a row may set several.
enum Flag : uint64_t {
  kReadRs = 1ull << 0,
  kReadRt = 1ull << 1,
  kWriteRd = 1ull << 2,
  kWriteRt = 1ull << 3,
  kWriteRa = 1ull << 4,    // $31 (jal, bltzal ...)
  kReadFs = 1ull << 5,
  kReadFt = 1ull << 6,
  kReadFr = 1ull << 7,
  kWriteFd = 1ull << 8,
  kWriteFt = 1ull << 9,    // lwc1, ldc1
  kWriteFs = 1ull << 10,   // mtc1, dmtc1
  kReadFsPair = 1ull << 11,  // the FP operands are register pairs (double format)
  kReadHi = 1ull << 12,
  kReadLo = 1ull << 13,
  kWriteHi = 1ull << 14,
  kWriteLo = 1ull << 15,
  kReadFcc = 1ull << 16,   // floating-point condition bit
  kWriteFcc = 1ull << 17,
  kReadFcsr = 1ull << 18,  // cfc1
  kWriteFcsr = 1ull << 19, // ctc1
  kLoad = 1ull << 20,
  kStore = 1ull << 21,
  kBranch = 1ull << 22,    // pc-relative 16-bit branch
  kJump = 1ull << 23,      // j, jal, jr, jalr
  kDelaySlot = 1ull << 24, // the next word executes in the delay slot
  kLikely = 1ull << 25,    // branch-likely: the delay slot is annulled when not taken
  kLoadDelay = 1ull << 26, // the written register is not ready for the next word
  kCopMove = 1ull << 27,   // move between a general and a coprocessor register
  kTrap = 1ull << 28,
  kAlias = 1ull << 29,     // a specialised spelling of the following row
  kFpCompare = 1ull << 30,
  kReadCop = 1ull << 31,   // reads coprocessor z state (z = low two bits of the opcode)
  kWriteCop = 1ull << 32,
  kMulDiv = 1ull << 33,
  kDoubleword = 1ull << 34, // 64-bit operation or memory access
  kWriteFdPair = 1ull << 35,
  kWriteFtPair = 1ull << 36,
  kSync = 1ull << 37,       // ll, sc, sync
  kSyscall = 1ull << 38,    // syscall, break
  kReadRd = 1ull << 39,     // movz/movn/movf/movt keep rd when the test fails
  kReadFd = 1ull << 40,     // movf.fmt and friends keep fd likewise
  kWriteFsCtl = 1ull << 41, // ctc1/ctc2: writes a control register
};

// Operand pattern letters.  Other characters (',' '(' ')') print as they
// stand.
//   d s t   general register in rd, rs, rt
//   b       general register rs used as a base
//   <       shift amount (sa), hex
//   j       signed 16-bit immediate, decimal
//   x       unsigned 16-bit immediate, hex
//   o       signed 16-bit offset, decimal
//   p       pc-relative branch target
//   a       26-bit jump target
//   S T D R floating-point register in fs, ft, fd, fr
//   E       coprocessor register number in rt ($n)
//   G       coprocessor register number in rd ($n)
//   H       coprocessor-0 register in rd, named for the ISA level
//   P       coprocessor-0 register in rt, named for the ISA level
//   K       coprocessor-1 control register in rd
//   k       rt field as a number, hex (cache operation, prefetch hint)
//   h       fs field as a number, hex (prefx hint)
//   N       condition code in bits 18-20 ($fccN)
//   M       condition code in bits 8-10 ($fccN)
//   c       25-bit coprocessor operation, hex
//   Y       20-bit syscall code, hex (nothing when zero)
//   B       break codes: "hi" or "hi,lo" in hex (nothing when both are zero)
//   q       trap code: ",0x.." appended when not zero
// `mop` is the assembler's machine operation (mipsops.h) carried by exactly
// one row per operation, 0 on the rest; that row's match is the operation's
// template.  `layout` says where an encoder's operands go in the word (the
// block-buffer operand formats 0-30).  Rows with an `isa` mask of 0 are
// operations the assembler places but no level decodes.
struct Insn {
  const char *name;
  const char *args;
  uint32_t match;
  uint32_t mask;
  uint64_t flags;
  uint8_t isa;
  Format format;
  uint16_t mop;
  uint8_t layout;
};

// The table and its size (defined in mipsinsn.cpp).
extern const Insn kInsns[];
extern const size_t kNumInsns;

// The first row that matches the word at the given ISA level (1-4), or null
// for a word that is no instruction of that level.
const Insn *decode(uint32_t word, int isa_level = kMaxIsa);
// The kM32 row that matches the word, or null.
const Insn *decode_mips32(uint32_t word);

// Register names as the listings spell them.
extern const char *const kGprNames[32];      // zero, at, v0 ...
extern const char *const kGprNumeric[32];    // $0, $1 ...
// Coprocessor-0 register names of a level (null entries print as $n).
const char *cp0_name(int isa_level, unsigned reg);
// Coprocessor-1 control register names (null entries print as $n).
const char *fcr_name(unsigned reg);

// Instruction text without address or word: mnemonic, tab, operands.  The
// symbol routine, when given, may name a branch or jump target.  Returns
// the length written; the result always fits kInsnTextMax bytes with its
// NUL.
constexpr size_t kInsnTextMax = 160;
using SymbolNamer = const char *(*)(uint32_t address);
size_t format_insn(char *out, uint32_t word, uint32_t address, int isa_level,
                   const char *const *gpr_names, SymbolNamer namer, bool absolute_targets);

}  // namespace mips
