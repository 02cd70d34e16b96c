// The MIPS I-IV instruction rows and the decoder over them.
#include "platform/mipsinsn.h"

#include <array>
#include <vector>

namespace mips {
namespace {

// Holds the instruction rows, finds the row for a word, and supplies register names for listings.
// Decoding goes from the primary opcode and a second field to a slot, and from the slot to a short
// list of row numbers that are tested by level, mask and match. The lists come from an index built
// from the table on the first decode and only read afterwards. Because they keep table order,
// moving a row changes which of two overlapping rows is found. The opcode switches that size,
// select and describe slots must agree with each other, or a word is looked up in the wrong list.
constexpr uint32_t kAll = 0xffffffffu;
// Short names for composing row masks. A bit set in a mask must equal the same bit of the row's
// match, and a clear bit is left to operands. A match must not set a bit its mask leaves out: the
// decoder compares (word & mask) with match, so such a row could not be found.
constexpr uint32_t kOp = kMaskOp, kRs = kMaskRs, kRt = kMaskRt, kRd = kMaskRd, kSa = kMaskSa,
                   kFn = kMaskFn;
// Bits 11-15 stay out of this mask because they name the coprocessor register. The low bits must
// be zero: 0x40027800 decodes as mfc0 with rt 2 and rd 15, while 0x40027801 fails the mfc0 row
// and, with bit 25 clear, the c0 row as well.
constexpr uint32_t kLow11 = 0x7ffu;  // rd-less coprocessor moves keep bits 0-10 clear
// This is the top bit of the rs field, so it is set exactly when rs is 16 or more. The c0, c1, c2
// and c3 rows test just the opcode and this bit, and so accept many words; they have to follow the
// named operations of their coprocessor, such as tlbwi or add.s, or they would hide them.
constexpr uint32_t kCo = 1u << 25;   // coprocessor operation bit

// Recurring flag sets.
constexpr uint64_t kAlu3 = kWriteRd | kReadRs | kReadRt;
// Shifts by a constant take their count from the sa field and leave rs unused, so kReadRs is
// absent. Setting it would make a scheduler see a dependence on register 0.
constexpr uint64_t kShift = kWriteRd | kReadRt;
// Has the same bits as kAlu3, because a variable shift also reads rs and rt and writes rd. What
// differs is the operand order in the rows: "d,t,s" puts the shifted value before the count, where
// the arithmetic rows use "d,s,t".
constexpr uint64_t kShiftV = kWriteRd | kReadRt | kReadRs;
// The destination of an immediate operation is rt, the field that holds a source in the register
// forms. Code that works out dependences has to go by these flags and not by the position of the
// field.
constexpr uint64_t kAluI = kWriteRt | kReadRs;
// Used bare by branches that test no general register, such as the b aliases, and extended with a
// condition flag by the coprocessor branches. The delay-slot flag is part of the set because the
// word after a branch belongs to it and cannot be moved or dropped independently.
constexpr uint64_t kBr = kBranch | kDelaySlot;
// For branches that test rs alone. That covers blez and the REGIMM forms, whose rt field is zero
// or selects the operation, and also aliases such as beqz, where rt is known to be register 0 and
// so is no real dependence.
constexpr uint64_t kBr1 = kBr | kReadRs;
// For beq, bne and their likely forms, which compare two registers. Neither source may be written
// in the delay slot by an instruction moved down from before the branch, unless the branch was
// meant to see the old value.
constexpr uint64_t kBr2 = kBr | kReadRs | kReadRt;
// The rs read is the base address and the rt write is the loaded value. The partial loads lwl,
// lwr, ldl and ldr add kReadRt in their rows, because they merge memory bytes into the old
// contents of rt; without it the instruction that set up rt would look dead.
constexpr uint64_t kLd = kLoad | kLoadDelay | kWriteRt | kReadRs;
// Here rt is the data being stored, so the set writes no register. The conditional stores sc and
// scd add kWriteRt and kLoadDelay in their rows, since they also leave a success flag in rt, the
// same register that supplied the data.
constexpr uint64_t kSt = kStore | kReadRt | kReadRs;
// The rt bits name a floating-point register here, hence kWriteFt in place of kWriteRt, while the
// base in rs is still a general register. The ldc1 row adds kWriteFtPair, because a doubleword may
// fill two registers.
constexpr uint64_t kLdF = kLoad | kLoadDelay | kWriteFt | kReadRs;
// Keeps the two register files apart: rs is a general base register and ft is the floating-point
// value. A store of $f4 must not appear to depend on general register 4, though both have the
// field value 4.
constexpr uint64_t kStF = kStore | kReadFt | kReadRs;
// The rt field names a register inside the coprocessor, so neither a general nor a floating-point
// register is reported as written. The dependence is recorded on the state of the coprocessor as a
// whole, which orders this load against other accesses to it.
constexpr uint64_t kLdC = kLoad | kLoadDelay | kWriteCop | kReadRs;
// The mirror of kLdC: the stored value comes from the coprocessor, so the one general register
// read is the base. The rt number must not be taken for a general register.
constexpr uint64_t kStC = kStore | kReadCop | kReadRs;
// Carries the load-delay flag although it touches no memory, because the general register in rt is
// not ready for the next word, just as after a load. The moves from coprocessor 1 spell out their
// own flags, as they can name the floating-point register they read through kReadFs.
constexpr uint64_t kMfc = kWriteRt | kCopMove | kLoadDelay | kReadCop;
// The direction is reversed, so rt is read. No load-delay flag is set, since that flag concerns a
// register written for the next word and this set writes none; the effect is recorded as
// kWriteCop.
constexpr uint64_t kMtc = kReadRt | kCopMove | kWriteCop;
// Both halves count as written by a multiply and by a divide. kMulDiv sets these apart from mthi
// and mtlo, which write one half each and do not carry it. The MIPS32 accumulating forms add
// kReadHi and kReadLo, because their result depends on the old contents.
constexpr uint64_t kHiLoW = kWriteHi | kWriteLo | kMulDiv | kReadRs | kReadRt;
// For traps that compare two registers. Their rows mask just the opcode and the function, because
// bits 6-15 hold a free trap code that must not keep the word from matching.
constexpr uint64_t kTrapR = kTrap | kReadRs | kReadRt;
// In these REGIMM words rt selects which trap it is, so it must not be reported as a register
// read. With tgei, for example, rt is 8, which says nothing about general register 8.
constexpr uint64_t kTrapI = kTrap | kReadRs;
constexpr uint64_t kD = kDoubleword;

// One-letter names keep the table's columns narrow. G stands for the REGIMM format because R is
// already the register form. These constants have nothing to do with the letters inside the
// operand strings, where S, D or G mean operand fields.
constexpr Format R = Format::R, I = Format::I, J = Format::J, G = Format::Regimm, C = Format::Cop,
                 F = Format::Fp, X = Format::Fpx;

// Masks of the common shapes.
constexpr uint32_t mR3 = kOp | kSa | kFn;        // rd, rs, rt
// The rs field has to be zero, and this is what separates shifts from rotations. 0x00021102 is srl
// with rt 2, rd 2 and sa 4; setting rs to 1 gives 0x00221102, which the srl row rejects and the
// kM32 rotr row accepts.
constexpr uint32_t mShift = kOp | kRs | kFn;     // rd, rt, sa
// Multiply and divide deliver to HI and LO, so rd and sa name nothing and must be zero. A word
// with a nonzero rd matches none of the rows that use this mask.
constexpr uint32_t mMulDiv = kOp | kRd | kSa | kFn;
// In REGIMM words the rt field acts as a second opcode, leaving rs and the low 16 bits as
// operands. An alias adds kRs to demand register 0: 0x04110003 has rt 17 and rs 0, so it is found
// as bal, while the same word with another rs is found as bgezal.
constexpr uint32_t mRegimm = kOp | kRt;

}  // namespace

// clang-format off
const Insn kInsns[] = {
  // ---- SPECIAL -----------------------------------------------------------
  {"nop",     "",        0x00000000,                    kAll,               kAlias,                          kIsa1up, R, 1, 0},
  {"ssnop",   "",        SA(1),                         kAll,               kAlias,                          kIsa1up, R, 0, 0},
  {"ehb",     "",        SA(3),                         kAll,               kAlias,                          kIsa1up, R, 0, 0},
  {"sll",     "d,t,<",   FN(0),                         mShift,             kShift,                          kIsa1up, R, 2, 17},
  {"movf",    "d,s,N",   FN(1),                         kOp | RT(3) | kSa | kFn, kWriteRd | kReadRs | kReadRd | kReadFcc, kIsa4, R, 0, 0},
  {"movt",    "d,s,N",   FN(1) | RT(1),                 kOp | RT(3) | kSa | kFn, kWriteRd | kReadRs | kReadRd | kReadFcc, kIsa4, R, 0, 0},
  {"srl",     "d,t,<",   FN(2),                         mShift,             kShift,                          kIsa1up, R, 3, 17},
  {"sra",     "d,t,<",   FN(3),                         mShift,             kShift,                          kIsa1up, R, 4, 17},
  {"sllv",    "d,t,s",   FN(4),                         mR3,                kShiftV,                         kIsa1up, R, 5, 9},
  {"srlv",    "d,t,s",   FN(6),                         mR3,                kShiftV,                         kIsa1up, R, 6, 9},
  {"srav",    "d,t,s",   FN(7),                         mR3,                kShiftV,                         kIsa1up, R, 7, 9},
  {"jr",      "s",       FN(8),                         kOp | kRt | kRd | kSa | kFn, kReadRs | kJump | kDelaySlot, kIsa1up, R, 8, 7},
  {"jalr",    "s",       FN(9) | RD(31),                kOp | kRt | kRd | kSa | kFn, kReadRs | kWriteRd | kJump | kDelaySlot | kAlias, kIsa1up, R, 0, 0},
  {"jalr",    "d,s",     FN(9),                         kOp | kRt | kSa | kFn, kReadRs | kWriteRd | kJump | kDelaySlot, kIsa1up, R, 9, 5},
  {"movz",    "d,s,t",   FN(10),                        mR3,                kAlu3 | kReadRd,                 kIsa4, R, 0, 0},
  {"movn",    "d,s,t",   FN(11),                        mR3,                kAlu3 | kReadRd,                 kIsa4, R, 0, 0},
  {"syscall", "Y",       FN(12),                        kOp | kFn,          kSyscall,                        kIsa1up, R, 10, 0},
  {"break",   "B",       FN(13),                        kOp | kFn,          kSyscall,                        kIsa1up, R, 11, 25},
  {"sync",    "",        FN(15),                        kAll,               kSync,                           kIsa2up, R, 0, 0},
  {"mfhi",    "d",       FN(16),                        kOp | kRs | kRt | kSa | kFn, kWriteRd | kReadHi,     kIsa1up, R, 12, 22},
  {"mthi",    "s",       FN(17),                        kOp | kRt | kRd | kSa | kFn, kReadRs | kWriteHi,     kIsa1up, R, 13, 7},
  {"mflo",    "d",       FN(18),                        kOp | kRs | kRt | kSa | kFn, kWriteRd | kReadLo,     kIsa1up, R, 14, 22},
  {"mtlo",    "s",       FN(19),                        kOp | kRt | kRd | kSa | kFn, kReadRs | kWriteLo,     kIsa1up, R, 15, 7},
  {"dsllv",   "d,t,s",   FN(20),                        mR3,                kShiftV | kD,                    kIsa3up, R, 46, 9},
  {"dsrlv",   "d,t,s",   FN(22),                        mR3,                kShiftV | kD,                    kIsa3up, R, 47, 9},
  {"dsrav",   "d,t,s",   FN(23),                        mR3,                kShiftV | kD,                    kIsa3up, R, 48, 9},
  {"mult",    "s,t",     FN(24),                        mMulDiv,            kHiLoW,                          kIsa1up, R, 16, 1},
  {"multu",   "s,t",     FN(25),                        mMulDiv,            kHiLoW,                          kIsa1up, R, 17, 1},
  {"div",     "z,s,t",   FN(26),                        mMulDiv,            kHiLoW,                          kIsa1up, R, 18, 1},
  {"divu",    "z,s,t",   FN(27),                        mMulDiv,            kHiLoW,                          kIsa1up, R, 19, 1},
  {"dmult",   "s,t",     FN(28),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R, 49, 1},
  {"dmultu",  "s,t",     FN(29),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R, 50, 1},
  {"ddiv",    "z,s,t",   FN(30),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R, 51, 1},
  {"ddivu",   "z,s,t",   FN(31),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R, 52, 1},
  {"add",     "d,s,t",   FN(32),                        mR3,                kAlu3,                           kIsa1up, R, 20, 4},
  {"move",    "d,s",     FN(33),                        mR3 | kRt,          kWriteRd | kReadRs | kAlias,     kIsa1up, R, 0, 0},
  {"addu",    "d,s,t",   FN(33),                        mR3,                kAlu3,                           kIsa1up, R, 21, 4},
  {"neg",     "d,t",     FN(34),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias,     kIsa1up, R, 0, 0},
  {"sub",     "d,s,t",   FN(34),                        mR3,                kAlu3,                           kIsa1up, R, 22, 4},
  {"negu",    "d,t",     FN(35),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias,     kIsa1up, R, 0, 0},
  {"subu",    "d,s,t",   FN(35),                        mR3,                kAlu3,                           kIsa1up, R, 23, 4},
  {"and",     "d,s,t",   FN(36),                        mR3,                kAlu3,                           kIsa1up, R, 24, 4},
  {"move",    "d,s",     FN(37),                        mR3 | kRt,          kWriteRd | kReadRs | kAlias,     kIsa1up, R, 0, 0},
  {"or",      "d,s,t",   FN(37),                        mR3,                kAlu3,                           kIsa1up, R, 25, 4},
  {"xor",     "d,s,t",   FN(38),                        mR3,                kAlu3,                           kIsa1up, R, 26, 4},
  {"nor",     "d,s,t",   FN(39),                        mR3,                kAlu3,                           kIsa1up, R, 27, 4},
  {"slt",     "d,s,t",   FN(42),                        mR3,                kAlu3,                           kIsa1up, R, 28, 4},
  {"sltu",    "d,s,t",   FN(43),                        mR3,                kAlu3,                           kIsa1up, R, 29, 4},
  {"dadd",    "d,s,t",   FN(44),                        mR3,                kAlu3 | kD,                      kIsa3up, R, 36, 4},
  {"move",    "d,s",     FN(45),                        mR3 | kRt,          kWriteRd | kReadRs | kAlias | kD, kIsa3up, R, 0, 0},
  {"daddu",   "d,s,t",   FN(45),                        mR3,                kAlu3 | kD,                      kIsa3up, R, 37, 4},
  {"dneg",    "d,t",     FN(46),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias | kD, kIsa3up, R, 0, 0},
  {"dsub",    "d,s,t",   FN(46),                        mR3,                kAlu3 | kD,                      kIsa3up, R, 38, 4},
  {"dnegu",   "d,t",     FN(47),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias | kD, kIsa3up, R, 0, 0},
  {"dsubu",   "d,s,t",   FN(47),                        mR3,                kAlu3 | kD,                      kIsa3up, R, 39, 4},
  {"tge",     "s,tq",    FN(48),                        kOp | kFn,          kTrapR,                          kIsa2up, R, 32, 3},
  {"tgeu",    "s,tq",    FN(49),                        kOp | kFn,          kTrapR,                          kIsa2up, R, 33, 3},
  {"tlt",     "s,tq",    FN(50),                        kOp | kFn,          kTrapR,                          kIsa2up, R, 30, 3},
  {"tltu",    "s,tq",    FN(51),                        kOp | kFn,          kTrapR,                          kIsa2up, R, 31, 3},
  {"teq",     "s,tq",    FN(52),                        kOp | kFn,          kTrapR,                          kIsa2up, R, 34, 3},
  {"tne",     "s,tq",    FN(54),                        kOp | kFn,          kTrapR,                          kIsa2up, R, 35, 3},
  {"dsll",    "d,t,<",   FN(56),                        mShift,             kShift | kD,                     kIsa3up, R, 40, 17},
  {"dsrl",    "d,t,<",   FN(58),                        mShift,             kShift | kD,                     kIsa3up, R, 41, 17},
  {"dsra",    "d,t,<",   FN(59),                        mShift,             kShift | kD,                     kIsa3up, R, 42, 17},
  {"dsll32",  "d,t,<",   FN(60),                        mShift,             kShift | kD,                     kIsa3up, R, 43, 17},
  {"dsrl32",  "d,t,<",   FN(62),                        mShift,             kShift | kD,                     kIsa3up, R, 44, 17},
  {"dsra32",  "d,t,<",   FN(63),                        mShift,             kShift | kD,                     kIsa3up, R, 45, 17},

  // ---- REGIMM ------------------------------------------------------------
  {"bltz",    "s,p",     OP(1) | RT(0),                 mRegimm,            kBr1,                            kIsa1up, G, 53, 6},
  {"b",       "p",       OP(1) | RT(1),                 mRegimm | kRs,      kBr | kAlias,                    kIsa1up, G, 0, 0},
  {"bgez",    "s,p",     OP(1) | RT(1),                 mRegimm,            kBr1,                            kIsa1up, G, 54, 6},
  {"bltzl",   "s,p",     OP(1) | RT(2),                 mRegimm,            kBr1 | kLikely,                  kIsa2up, G, 65, 6},
  {"bgezl",   "s,p",     OP(1) | RT(3),                 mRegimm,            kBr1 | kLikely,                  kIsa2up, G, 66, 6},
  {"tgei",    "s,j",     OP(1) | RT(8),                 mRegimm,            kTrapI,                          kIsa2up, G, 97, 6},
  {"tgeiu",   "s,j",     OP(1) | RT(9),                 mRegimm,            kTrapI,                          kIsa2up, G, 98, 6},
  {"tlti",    "s,j",     OP(1) | RT(10),                mRegimm,            kTrapI,                          kIsa2up, G, 95, 6},
  {"tltiu",   "s,j",     OP(1) | RT(11),                mRegimm,            kTrapI,                          kIsa2up, G, 96, 6},
  {"teqi",    "s,j",     OP(1) | RT(12),                mRegimm,            kTrapI,                          kIsa2up, G, 99, 6},
  {"tnei",    "s,j",     OP(1) | RT(14),                mRegimm,            kTrapI,                          kIsa2up, G, 100, 6},
  {"bltzal",  "s,p",     OP(1) | RT(16),                mRegimm,            kBr1 | kWriteRa,                 kIsa1up, G, 55, 6},
  {"bal",     "p",       OP(1) | RT(17),                mRegimm | kRs,      kBr | kWriteRa | kAlias,         kIsa1up, G, 0, 0},
  {"bgezal",  "s,p",     OP(1) | RT(17),                mRegimm,            kBr1 | kWriteRa,                 kIsa1up, G, 56, 6},
  {"bltzall", "s,p",     OP(1) | RT(18),                mRegimm,            kBr1 | kWriteRa | kLikely,       kIsa2up, G, 67, 6},
  {"bgezall", "s,p",     OP(1) | RT(19),                mRegimm,            kBr1 | kWriteRa | kLikely,       kIsa2up, G, 68, 6},

  // ---- Jumps, branches, immediates ----------------------------------------
  {"j",       "a",       OP(2),                         kOp,                kJump | kDelaySlot,              kIsa1up, J, 77, 24},
  {"jal",     "a",       OP(3),                         kOp,                kJump | kDelaySlot | kWriteRa,   kIsa1up, J, 78, 24},
  // The MIPS16 mode-switching jump: not of the base ISA, but listings show it
  // on every level, so it decodes here too.
  {"jalx",    "a",       OP(29),                        kOp,                kJump | kDelaySlot | kWriteRa,   kIsa1up, J, 0, 0},
  {"b",       "p",       OP(4),                         kOp | kRs | kRt,    kBr | kAlias,                    kIsa1up, I, 0, 0},
  {"beqz",    "s,p",     OP(4),                         kOp | kRt,          kBr1 | kAlias,                   kIsa1up, I, 0, 0},
  {"beq",     "s,t,p",   OP(4),                         kOp,                kBr2,                            kIsa1up, I, 79, 1},
  {"bnez",    "s,p",     OP(5),                         kOp | kRt,          kBr1 | kAlias,                   kIsa1up, I, 0, 0},
  {"bne",     "s,t,p",   OP(5),                         kOp,                kBr2,                            kIsa1up, I, 80, 1},
  {"blez",    "s,p",     OP(6),                         kOp | kRt,          kBr1,                            kIsa1up, I, 81, 6},
  {"bgtz",    "s,p",     OP(7),                         kOp | kRt,          kBr1,                            kIsa1up, I, 82, 6},
  {"addi",    "t,s,j",   OP(8),                         kOp,                kAluI,                           kIsa1up, I, 87, 2},
  {"li",      "t,j",     OP(9),                         kOp | kRs,          kWriteRt | kAlias,               kIsa1up, I, 0, 0},
  {"addiu",   "t,s,j",   OP(9),                         kOp,                kAluI,                           kIsa1up, I, 88, 2},
  {"slti",    "t,s,j",   OP(10),                        kOp,                kAluI,                           kIsa1up, I, 89, 2},
  {"sltiu",   "t,s,j",   OP(11),                        kOp,                kAluI,                           kIsa1up, I, 90, 2},
  {"andi",    "t,s,x",   OP(12),                        kOp,                kAluI,                           kIsa1up, I, 91, 2},
  {"li",      "t,x",     OP(13),                        kOp | kRs,          kWriteRt | kAlias,               kIsa1up, I, 0, 0},
  {"ori",     "t,s,x",   OP(13),                        kOp,                kAluI,                           kIsa1up, I, 92, 2},
  {"xori",    "t,s,x",   OP(14),                        kOp,                kAluI,                           kIsa1up, I, 93, 2},
  {"lui",     "t,x",     OP(15),                        kOp | kRs,          kWriteRt,                        kIsa1up, I, 94, 2},
  {"beqzl",   "s,p",     OP(20),                        kOp | kRt,          kBr1 | kLikely | kAlias,         kIsa2up, I, 0, 0},
  {"beql",    "s,t,p",   OP(20),                        kOp,                kBr2 | kLikely,                  kIsa2up, I, 83, 1},
  {"bnezl",   "s,p",     OP(21),                        kOp | kRt,          kBr1 | kLikely | kAlias,         kIsa2up, I, 0, 0},
  {"bnel",    "s,t,p",   OP(21),                        kOp,                kBr2 | kLikely,                  kIsa2up, I, 84, 1},
  {"blezl",   "s,p",     OP(22),                        kOp | kRt,          kBr1 | kLikely,                  kIsa2up, I, 85, 6},
  {"bgtzl",   "s,p",     OP(23),                        kOp | kRt,          kBr1 | kLikely,                  kIsa2up, I, 86, 6},
  {"daddi",   "t,s,j",   OP(24),                        kOp,                kAluI | kD,                      kIsa3up, I, 101, 2},
  {"daddiu",  "t,s,j",   OP(25),                        kOp,                kAluI | kD,                      kIsa3up, I, 102, 2},

  // ---- Loads and stores ----------------------------------------------------
  {"ldl",     "t,o(b)",  OP(26),                        kOp,                kLd | kReadRt | kD,              kIsa3up, I, 136, 12},
  {"ldr",     "t,o(b)",  OP(27),                        kOp,                kLd | kReadRt | kD,              kIsa3up, I, 137, 12},
  {"lb",      "t,o(b)",  OP(32),                        kOp,                kLd,                             kIsa1up, I, 107, 12},
  {"lh",      "t,o(b)",  OP(33),                        kOp,                kLd,                             kIsa1up, I, 108, 12},
  {"lwl",     "t,o(b)",  OP(34),                        kOp,                kLd | kReadRt,                   kIsa1up, I, 109, 12},
  {"lw",      "t,o(b)",  OP(35),                        kOp,                kLd,                             kIsa1up, I, 110, 12},
  {"lbu",     "t,o(b)",  OP(36),                        kOp,                kLd,                             kIsa1up, I, 111, 12},
  {"lhu",     "t,o(b)",  OP(37),                        kOp,                kLd,                             kIsa1up, I, 112, 12},
  {"lwr",     "t,o(b)",  OP(38),                        kOp,                kLd | kReadRt,                   kIsa1up, I, 113, 12},
  {"lwu",     "t,o(b)",  OP(39),                        kOp,                kLd,                             kIsa3up, I, 127, 12},
  {"sb",      "t,o(b)",  OP(40),                        kOp,                kSt,                             kIsa1up, I, 114, 11},
  {"sh",      "t,o(b)",  OP(41),                        kOp,                kSt,                             kIsa1up, I, 115, 11},
  {"swl",     "t,o(b)",  OP(42),                        kOp,                kSt,                             kIsa1up, I, 116, 11},
  {"sw",      "t,o(b)",  OP(43),                        kOp,                kSt,                             kIsa1up, I, 117, 11},
  {"sdl",     "t,o(b)",  OP(44),                        kOp,                kSt | kD,                        kIsa3up, I, 139, 11},
  {"sdr",     "t,o(b)",  OP(45),                        kOp,                kSt | kD,                        kIsa3up, I, 140, 11},
  {"swr",     "t,o(b)",  OP(46),                        kOp,                kSt,                             kIsa1up, I, 118, 11},
  {"cache",   "k,o(b)",  OP(47),                        kOp,                kReadRs,                         kIsa3up, I, 165, 6},
  {"lwc0",    "P,o(b)",  OP(48),                        kOp,                kLdC,                            kI1, I, 0, 0},
  {"ll",      "t,o(b)",  OP(48),                        kOp,                kLd | kSync,                     kIsa2up, I, 119, 12},
  {"lwc1",    "T,o(b)",  OP(49),                        kOp,                kLdF,                            kIsa1up, I, 120, 13},
  {"lwc2",    "E,o(b)",  OP(50),                        kOp,                kLdC,                            kIsa1up, I, 121, 12},
  {"lwc3",    "E,o(b)",  OP(51),                        kOp,                kLdC,                            kI1 | kI2, I, 122, 12},
  {"pref",    "k,o(b)",  OP(51),                        kOp,                kReadRs,                         kIsa4, I, 0, 0},
  {"lld",     "t,o(b)",  OP(52),                        kOp,                kLd | kSync | kD,                kIsa3up, I, 138, 12},
  {"ldc1",    "T,o(b)",  OP(53),                        kOp,                kLdF | kWriteFtPair | kD,        kIsa2up, I, 130, 13},
  {"ldc2",    "E,o(b)",  OP(54),                        kOp,                kLdC | kD,                       kIsa2up, I, 131, 12},
  {"ldc3",    "E,o(b)",  OP(55),                        kOp,                kLdC | kD,                       kI2, I, 132, 12},
  {"ld",      "t,o(b)",  OP(55),                        kOp,                kLd | kD,                        kIsa3up, I, 128, 12},
  {"swc0",    "P,o(b)",  OP(56),                        kOp,                kStC,                            kI1, I, 0, 0},
  {"sc",      "t,o(b)",  OP(56),                        kOp,                kSt | kWriteRt | kSync | kLoadDelay, kIsa2up, I, 123, 11},
  {"swc1",    "T,o(b)",  OP(57),                        kOp,                kStF,                            kIsa1up, I, 124, 10},
  {"swc2",    "E,o(b)",  OP(58),                        kOp,                kStC,                            kIsa1up, I, 125, 11},
  {"swc3",    "E,o(b)",  OP(59),                        kOp,                kStC,                            kI1 | kI2, I, 126, 11},
  {"scd",     "t,o(b)",  OP(60),                        kOp,                kSt | kWriteRt | kSync | kLoadDelay | kD, kIsa3up, I, 141, 11},
  {"sdc1",    "T,o(b)",  OP(61),                        kOp,                kStF | kD,                       kIsa2up, I, 133, 10},
  {"sdc2",    "E,o(b)",  OP(62),                        kOp,                kStC | kD,                       kIsa2up, I, 134, 11},
  {"sdc3",    "E,o(b)",  OP(63),                        kOp,                kStC | kD,                       kI2, I, 135, 11},
  {"sd",      "t,o(b)",  OP(63),                        kOp,                kSt | kD,                        kIsa3up, I, 129, 11},

  // ---- Coprocessor 0 -------------------------------------------------------
  {"mfc0",    "t,H",     OP(16) | RS(0),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C, 144, 18},
  {"dmfc0",   "t,H",     OP(16) | RS(1),                kOp | kRs | kLow11, kMfc | kD,                       kIsa3up, C, 162, 18},
  {"cfc0",    "t,G",     OP(16) | RS(2),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C, 250, 18},
  {"mtc0",    "t,H",     OP(16) | RS(4),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C, 149, 29},
  {"dmtc0",   "t,H",     OP(16) | RS(5),                kOp | kRs | kLow11, kMtc | kD,                       kIsa3up, C, 161, 29},
  {"ctc0",    "t,G",     OP(16) | RS(6),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C, 253, 29},
  {"bc0f",    "p",       OP(16) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2 | kI3, C, 57, 23},
  {"bc0t",    "p",       OP(16) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2 | kI3, C, 58, 23},
  {"bc0fl",   "p",       OP(16) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2 | kI3, C, 69, 23},
  {"bc0tl",   "p",       OP(16) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2 | kI3, C, 70, 23},
  {"tlbr",    "",        OP(16) | kCo | FN(1),          kAll,               kReadCop | kWriteCop,            kIsa1up, C, 155, 0},
  {"tlbwi",   "",        OP(16) | kCo | FN(2),          kAll,               kReadCop | kWriteCop,            kIsa1up, C, 156, 0},
  {"tlbwr",   "",        OP(16) | kCo | FN(6),          kAll,               kReadCop | kWriteCop,            kIsa1up, C, 157, 0},
  {"tlbp",    "",        OP(16) | kCo | FN(8),          kAll,               kReadCop | kWriteCop,            kIsa1up, C, 158, 0},
  {"rfe",     "",        OP(16) | kCo | FN(16),         kAll,               kReadCop | kWriteCop,            kI1 | kI2, C, 154, 0},
  {"eret",    "",        OP(16) | kCo | FN(24),         kAll,               kReadCop | kWriteCop | kJump,    kIsa3up, C, 291, 0},
  {"wait",    "",        OP(16) | kCo | FN(32),         kAll,               kReadCop,                        kIsa3up, C, 0, 0},
  {"c0",      "c",       OP(16) | kCo,                  kOp | kCo,          kReadCop | kWriteCop,            kIsa1up, C, 103, 23},

  // ---- Coprocessor 1: moves and branches -------------------------------------
  {"mfc1",    "t,S",     OP(17) | RS(0),                kOp | kRs | kLow11, kWriteRt | kReadFs | kCopMove | kLoadDelay, kIsa1up, C, 145, 19},
  {"dmfc1",   "t,S",     OP(17) | RS(1),                kOp | kRs | kLow11, kWriteRt | kReadFs | kCopMove | kLoadDelay | kD, kIsa3up, C, 160, 19},
  {"cfc1",    "t,K",     OP(17) | RS(2),                kOp | kRs | kLow11, kWriteRt | kReadFcsr | kReadFcc | kCopMove | kLoadDelay, kIsa1up, C, 148, 18},
  {"mtc1",    "t,S",     OP(17) | RS(4),                kOp | kRs | kLow11, kReadRt | kWriteFs | kCopMove,  kIsa1up, C, 150, 28},
  {"dmtc1",   "t,S",     OP(17) | RS(5),                kOp | kRs | kLow11, kReadRt | kWriteFs | kCopMove | kD, kIsa3up, C, 159, 28},
  {"ctc1",    "t,K",     OP(17) | RS(6),                kOp | kRs | kLow11, kReadRt | kWriteFcsr | kWriteFcc | kWriteFsCtl | kCopMove, kIsa1up, C, 153, 29},
  {"bc1f",    "p",       OP(17) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadFcc,                  kIsa1up, C, 59, 23},
  {"bc1t",    "p",       OP(17) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadFcc,                  kIsa1up, C, 60, 23},
  {"bc1fl",   "p",       OP(17) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadFcc | kLikely,        kIsa2up, C, 71, 23},
  {"bc1tl",   "p",       OP(17) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadFcc | kLikely,        kIsa2up, C, 72, 23},
  {"bc1f",    "N,p",     OP(17) | RS(8) | RT(0),        kOp | kRs | RT(3),  kBr | kReadFcc,                  kIsa4, C, 0, 0},
  {"bc1t",    "N,p",     OP(17) | RS(8) | RT(1),        kOp | kRs | RT(3),  kBr | kReadFcc,                  kIsa4, C, 0, 0},
  {"bc1fl",   "N,p",     OP(17) | RS(8) | RT(2),        kOp | kRs | RT(3),  kBr | kReadFcc | kLikely,        kIsa4, C, 0, 0},
  {"bc1tl",   "N,p",     OP(17) | RS(8) | RT(3),        kOp | kRs | RT(3),  kBr | kReadFcc | kLikely,        kIsa4, C, 0, 0},

#define FP_ARITH(NAME, FNV, ISA, MS, MD)                                                                  \
  {NAME ".s", "D,S,T", OP(17) | RS(16) | FN(FNV), kOp | kRs | kFn, kWriteFd | kReadFs | kReadFt, ISA, F, MS, 14}, \
  {NAME ".d", "D,S,T", OP(17) | RS(17) | FN(FNV), kOp | kRs | kFn,                                       \
   kWriteFd | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, ISA, F, MD, 14}
#define FP_UNARY(NAME, FNV, ISA, MS, MD)                                                                  \
  {NAME ".s", "D,S", OP(17) | RS(16) | FN(FNV), kOp | kRs | kRt | kFn, kWriteFd | kReadFs, ISA, F, MS, 15}, \
  {NAME ".d", "D,S", OP(17) | RS(17) | FN(FNV), kOp | kRs | kRt | kFn,                                   \
   kWriteFd | kReadFs | kReadFsPair | kWriteFdPair | kD, ISA, F, MD, 15}
#define FP_CVT(NAME, FROM, FNV, ISA, EXTRA, MOP)                                                          \
  {NAME, "D,S", OP(17) | RS(FROM) | FN(FNV), kOp | kRs | kRt | kFn, kWriteFd | kReadFs | (EXTRA), ISA, F, MOP, 15}

  // ---- Coprocessor 1: arithmetic -----------------------------------------------
  FP_ARITH("add", 0, kIsa1up, 166, 167),
  FP_ARITH("sub", 1, kIsa1up, 169, 170),
  FP_ARITH("mul", 2, kIsa1up, 172, 173),
  FP_ARITH("div", 3, kIsa1up, 175, 176),
  FP_UNARY("sqrt", 4, kIsa2up, 178, 179),
  FP_UNARY("abs", 5, kIsa1up, 181, 182),
  FP_UNARY("mov", 6, kIsa1up, 184, 185),
  FP_UNARY("neg", 7, kIsa1up, 187, 188),
  FP_CVT("round.l.s", 16, 8, kIsa3up, kWriteFdPair, 271),
  FP_CVT("round.l.d", 17, 8, kIsa3up, kWriteFdPair | kReadFsPair, 275),
  FP_CVT("trunc.l.s", 16, 9, kIsa3up, kWriteFdPair, 272),
  FP_CVT("trunc.l.d", 17, 9, kIsa3up, kWriteFdPair | kReadFsPair, 276),
  FP_CVT("ceil.l.s", 16, 10, kIsa3up, kWriteFdPair, 273),
  FP_CVT("ceil.l.d", 17, 10, kIsa3up, kWriteFdPair | kReadFsPair, 277),
  FP_CVT("floor.l.s", 16, 11, kIsa3up, kWriteFdPair, 274),
  FP_CVT("floor.l.d", 17, 11, kIsa3up, kWriteFdPair | kReadFsPair, 278),
  FP_CVT("round.w.s", 16, 12, kIsa2up, 0, 259),
  FP_CVT("round.w.d", 17, 12, kIsa2up, kReadFsPair, 260),
  FP_CVT("trunc.w.s", 16, 13, kIsa2up, 0, 262),
  FP_CVT("trunc.w.d", 17, 13, kIsa2up, kReadFsPair, 263),
  FP_CVT("ceil.w.s", 16, 14, kIsa2up, 0, 265),
  FP_CVT("ceil.w.d", 17, 14, kIsa2up, kReadFsPair, 266),
  FP_CVT("floor.w.s", 16, 15, kIsa2up, 0, 268),
  FP_CVT("floor.w.d", 17, 15, kIsa2up, kReadFsPair, 269),
  {"movf.s",  "D,S,N",   OP(17) | RS(16) | FN(17),      kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc, kIsa4, F, 0, 0},
  {"movt.s",  "D,S,N",   OP(17) | RS(16) | RT(1) | FN(17), kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc, kIsa4, F, 0, 0},
  {"movf.d",  "D,S,N",   OP(17) | RS(17) | FN(17),      kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc | kReadFsPair | kWriteFdPair | kD, kIsa4, F, 0, 0},
  {"movt.d",  "D,S,N",   OP(17) | RS(17) | RT(1) | FN(17), kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc | kReadFsPair | kWriteFdPair | kD, kIsa4, F, 0, 0},
  {"movz.s",  "D,S,t",   OP(17) | RS(16) | FN(18),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt, kIsa4, F, 0, 0},
  {"movz.d",  "D,S,t",   OP(17) | RS(17) | FN(18),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt | kReadFsPair | kWriteFdPair | kD, kIsa4, F, 0, 0},
  {"movn.s",  "D,S,t",   OP(17) | RS(16) | FN(19),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt, kIsa4, F, 0, 0},
  {"movn.d",  "D,S,t",   OP(17) | RS(17) | FN(19),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt | kReadFsPair | kWriteFdPair | kD, kIsa4, F, 0, 0},
  FP_UNARY("recip", 21, kIsa4, 0, 0),
  FP_UNARY("rsqrt", 22, kIsa4, 0, 0),
  FP_CVT("cvt.s.d", 17, 32, kIsa1up, kReadFsPair, 190),
  FP_CVT("cvt.s.w", 20, 32, kIsa1up, 0, 192),
  FP_CVT("cvt.s.l", 21, 32, kIsa3up, kReadFsPair, 287),
  FP_CVT("cvt.d.s", 16, 33, kIsa1up, kWriteFdPair, 193),
  FP_CVT("cvt.d.w", 20, 33, kIsa1up, kWriteFdPair, 195),
  FP_CVT("cvt.d.l", 21, 33, kIsa3up, kWriteFdPair | kReadFsPair, 288),
  FP_CVT("cvt.w.s", 16, 36, kIsa1up, 0, 199),
  FP_CVT("cvt.w.d", 17, 36, kIsa1up, kReadFsPair, 200),
  FP_CVT("cvt.l.s", 16, 37, kIsa3up, kWriteFdPair, 283),
  FP_CVT("cvt.l.d", 17, 37, kIsa3up, kWriteFdPair | kReadFsPair, 284),

  // Compares.  Before MIPS IV the fd field must be zero; from MIPS IV it holds
  // a condition code in its upper three bits, shown only when not zero.
#define FP_CMP(COND, FNV, MS, MD)                                                                         \
  {"c." COND ".s", "S,T", OP(17) | RS(16) | FN(FNV), kOp | kRs | kSa | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare, kIsa1up, F, MS, 16}, \
  {"c." COND ".d", "S,T", OP(17) | RS(17) | FN(FNV), kOp | kRs | kSa | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare | kReadFsPair | kD, kIsa1up, F, MD, 16}, \
  {"c." COND ".s", "M,S,T", OP(17) | RS(16) | FN(FNV), kOp | kRs | SA(3) | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare, kIsa4, F, 0, 0}, \
  {"c." COND ".d", "M,S,T", OP(17) | RS(17) | FN(FNV), kOp | kRs | SA(3) | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare | kReadFsPair | kD, kIsa4, F, 0, 0}
  FP_CMP("f", 48, 202, 203),   FP_CMP("un", 49, 205, 206),  FP_CMP("eq", 50, 208, 209),  FP_CMP("ueq", 51, 211, 212),
  FP_CMP("olt", 52, 214, 215), FP_CMP("ult", 53, 217, 218), FP_CMP("ole", 54, 220, 221), FP_CMP("ule", 55, 223, 224),
  FP_CMP("sf", 56, 226, 227),  FP_CMP("ngle", 57, 229, 230), FP_CMP("seq", 58, 232, 233), FP_CMP("ngl", 59, 235, 236),
  FP_CMP("lt", 60, 238, 239),  FP_CMP("nge", 61, 241, 242), FP_CMP("le", 62, 244, 245),  FP_CMP("ngt", 63, 247, 248),
#undef FP_CMP
#undef FP_CVT
#undef FP_UNARY
#undef FP_ARITH
  {"c1",      "c",       OP(17) | kCo,                  kOp | kCo,          kReadFcsr | kWriteFcsr,          kIsa1up, C, 104, 23},

  // ---- Coprocessor 2 and 3 -------------------------------------------------------
  {"mfc2",    "t,G",     OP(18) | RS(0),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C, 146, 18},
  {"dmfc2",   "t,G",     OP(18) | RS(1),                kOp | kRs | kLow11, kMfc | kD,                       kIsa3up, C, 164, 18},
  {"cfc2",    "t,G",     OP(18) | RS(2),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C, 251, 18},
  {"mtc2",    "t,G",     OP(18) | RS(4),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C, 151, 29},
  {"dmtc2",   "t,G",     OP(18) | RS(5),                kOp | kRs | kLow11, kMtc | kD,                       kIsa3up, C, 163, 29},
  {"ctc2",    "t,G",     OP(18) | RS(6),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C, 254, 29},
  {"bc2f",    "p",       OP(18) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadCop,                  kIsa1up, C, 61, 23},
  {"bc2t",    "p",       OP(18) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadCop,                  kIsa1up, C, 62, 23},
  {"bc2fl",   "p",       OP(18) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kIsa2up, C, 73, 23},
  {"bc2tl",   "p",       OP(18) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kIsa2up, C, 74, 23},
  {"c2",      "c",       OP(18) | kCo,                  kOp | kCo,          kReadCop | kWriteCop,            kIsa1up, C, 105, 23},
  {"mfc3",    "t,G",     OP(19) | RS(0),                kOp | kRs | kLow11, kMfc,                            kI1 | kI2, C, 147, 18},
  {"cfc3",    "t,G",     OP(19) | RS(2),                kOp | kRs | kLow11, kMfc,                            kI1 | kI2, C, 252, 18},
  {"mtc3",    "t,G",     OP(19) | RS(4),                kOp | kRs | kLow11, kMtc,                            kI1 | kI2, C, 152, 29},
  {"ctc3",    "t,G",     OP(19) | RS(6),                kOp | kRs | kLow11, kMtc,                            kI1 | kI2, C, 255, 29},
  {"bc3f",    "p",       OP(19) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2, C, 63, 23},
  {"bc3t",    "p",       OP(19) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2, C, 64, 23},
  {"bc3fl",   "p",       OP(19) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2, C, 75, 23},
  {"bc3tl",   "p",       OP(19) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2, C, 76, 23},
  {"c3",      "c",       OP(19) | kCo,                  kOp | kCo,          kReadCop | kWriteCop,            kI1 | kI2, C, 106, 23},

  // ---- COP1X (MIPS IV) -------------------------------------------------------------
  {"lwxc1",   "D,t(b)",  OP(19) | FN(0),                kOp | kRd | kFn,    kLoad | kLoadDelay | kWriteFd | kReadRs | kReadRt, kIsa4, X, 0, 0},
  {"ldxc1",   "D,t(b)",  OP(19) | FN(1),                kOp | kRd | kFn,    kLoad | kLoadDelay | kWriteFd | kWriteFdPair | kReadRs | kReadRt | kD, kIsa4, X, 0, 0},
  {"swxc1",   "S,t(b)",  OP(19) | FN(8),                kOp | kSa | kFn,    kStore | kReadFs | kReadRs | kReadRt, kIsa4, X, 0, 0},
  {"sdxc1",   "S,t(b)",  OP(19) | FN(9),                kOp | kSa | kFn,    kStore | kReadFs | kReadFsPair | kReadRs | kReadRt | kD, kIsa4, X, 0, 0},
  {"prefx",   "h,t(b)",  OP(19) | FN(15),               kOp | kSa | kFn,    kReadRs | kReadRt,               kIsa4, X, 0, 0},
  {"madd.s",  "D,R,S,T", OP(19) | FN(32),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X, 0, 0},
  {"madd.d",  "D,R,S,T", OP(19) | FN(33),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X, 0, 0},
  {"msub.s",  "D,R,S,T", OP(19) | FN(40),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X, 0, 0},
  {"msub.d",  "D,R,S,T", OP(19) | FN(41),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X, 0, 0},
  {"nmadd.s", "D,R,S,T", OP(19) | FN(48),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X, 0, 0},
  {"nmadd.d", "D,R,S,T", OP(19) | FN(49),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X, 0, 0},
  {"nmsub.s", "D,R,S,T", OP(19) | FN(56),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X, 0, 0},
  {"nmsub.d", "D,R,S,T", OP(19) | FN(57),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X, 0, 0},

  // ---- MIPS32 and MIPS32r2 words of no MIPS I-IV level (kM32) -----------------
  // Decoded only by decode_mips32; no mop: the assembler does not place them.
  {"madd",    "s,t",     OP(28) | FN(0),                mMulDiv,            kHiLoW | kReadHi | kReadLo,      kM32, R, 0, 0},
  {"maddu",   "s,t",     OP(28) | FN(1),                mMulDiv,            kHiLoW | kReadHi | kReadLo,      kM32, R, 0, 0},
  {"mul",     "d,s,t",   OP(28) | FN(2),                mR3,                kAlu3,                           kM32, R, 0, 0},
  {"msub",    "s,t",     OP(28) | FN(4),                mMulDiv,            kHiLoW | kReadHi | kReadLo,      kM32, R, 0, 0},
  {"msubu",   "s,t",     OP(28) | FN(5),                mMulDiv,            kHiLoW | kReadHi | kReadLo,      kM32, R, 0, 0},
  {"clz",     "d,s",     OP(28) | FN(32),               kOp | kSa | kFn,    kWriteRd | kReadRs,              kM32, R, 0, 0},
  {"clo",     "d,s",     OP(28) | FN(33),               kOp | kSa | kFn,    kWriteRd | kReadRs,              kM32, R, 0, 0},
  {"sdbbp",   "B",       OP(28) | FN(63),               kOp | kFn,          kSyscall,                        kM32, R, 0, 0},
  {"ext",     "t,s,<",   OP(31) | FN(0),                kOp | kFn,          kWriteRt | kReadRs,              kM32, R, 0, 0},
  {"ins",     "t,s,<",   OP(31) | FN(4),                kOp | kFn,          kWriteRt | kReadRs | kReadRt,    kM32, R, 0, 0},
  {"wsbh",    "d,t",     OP(31) | SA(2) | FN(32),       kOp | kRs | kSa | kFn, kWriteRd | kReadRt,           kM32, R, 0, 0},
  {"seb",     "d,t",     OP(31) | SA(16) | FN(32),      kOp | kRs | kSa | kFn, kWriteRd | kReadRt,           kM32, R, 0, 0},
  {"seh",     "d,t",     OP(31) | SA(24) | FN(32),      kOp | kRs | kSa | kFn, kWriteRd | kReadRt,           kM32, R, 0, 0},
  {"rdhwr",   "t,G",     OP(31) | FN(59),               kOp | kRs | kSa | kFn, kWriteRt,                     kM32, R, 0, 0},
  {"rotr",    "d,t,<",   RS(1) | FN(2),                 mShift,             kShift,                          kM32, R, 0, 0},
  {"rotrv",   "d,t,s",   SA(1) | FN(6),                 mR3,                kShiftV,                         kM32, R, 0, 0},
  {"di",      "t",       OP(16) | RS(11) | 0x6000,      kOp | kRs | kRd | kSa | kFn, kWriteRt | kReadCop | kWriteCop, kM32, C, 0, 0},
  {"ei",      "t",       OP(16) | RS(11) | 0x6020,      kOp | kRs | kRd | kSa | kFn, kWriteRt | kReadCop | kWriteCop, kM32, C, 0, 0},

  // ---- Operations the assembler places that no MIPS level decodes -------------
  // Extended precision (format 18), the floating-point literal loads, the
  // multiply-add forms and the special-purpose single loads and stores on the
  // coprocessor-3 words.  Level mask 0: decoding never reaches them.
  {"add.e", "D,S,T", OP(17) | RS(18) | FN(0), kAll, kWriteFd | kReadFs | kReadFt, 0, F, 168, 14},
  {"sub.e", "D,S,T", OP(17) | RS(18) | FN(1), kAll, kWriteFd | kReadFs | kReadFt, 0, F, 171, 14},
  {"mul.e", "D,S,T", OP(17) | RS(18) | FN(2), kAll, kWriteFd | kReadFs | kReadFt, 0, F, 174, 14},
  {"div.e", "D,S,T", OP(17) | RS(18) | FN(3), kAll, kWriteFd | kReadFs | kReadFt, 0, F, 177, 14},
  {"sqrt.e", "D,S", OP(17) | RS(18) | FN(4), kAll, kWriteFd | kReadFs, 0, F, 180, 15},
  {"abs.e", "D,S", OP(17) | RS(18) | FN(5), kAll, kWriteFd | kReadFs, 0, F, 183, 15},
  {"mov.e", "D,S", OP(17) | RS(18) | FN(6), kAll, kWriteFd | kReadFs, 0, F, 186, 15},
  {"neg.e", "D,S", OP(17) | RS(18) | FN(7), kAll, kWriteFd | kReadFs, 0, F, 189, 15},
  {"cvt.s.e", "D,S", OP(17) | RS(18) | FN(32), kAll, kWriteFd | kReadFs, 0, F, 191, 15},
  {"cvt.d.e", "D,S", OP(17) | RS(18) | FN(33), kAll, kWriteFd | kReadFs, 0, F, 194, 15},
  {"cvt.e.s", "D,S", OP(17) | RS(16) | FN(34), kAll, kWriteFd | kReadFs, 0, F, 196, 15},
  {"cvt.e.d", "D,S", OP(17) | RS(17) | FN(34), kAll, kWriteFd | kReadFs, 0, F, 197, 15},
  {"cvt.e.w", "D,S", OP(17) | RS(20) | FN(34), kAll, kWriteFd | kReadFs, 0, F, 198, 15},
  {"cvt.w.e", "D,S", OP(17) | RS(18) | FN(36), kAll, kWriteFd | kReadFs, 0, F, 201, 15},
  {"round.l.e", "D,S", OP(17) | RS(18) | FN(8), kAll, kWriteFd | kReadFs, 0, F, 279, 15},
  {"trunc.l.e", "D,S", OP(17) | RS(18) | FN(9), kAll, kWriteFd | kReadFs, 0, F, 280, 15},
  {"ceil.l.e", "D,S", OP(17) | RS(18) | FN(10), kAll, kWriteFd | kReadFs, 0, F, 281, 15},
  {"floor.l.e", "D,S", OP(17) | RS(18) | FN(11), kAll, kWriteFd | kReadFs, 0, F, 282, 15},
  {"round.w.e", "D,S", OP(17) | RS(18) | FN(12), kAll, kWriteFd | kReadFs, 0, F, 261, 15},
  {"trunc.w.e", "D,S", OP(17) | RS(18) | FN(13), kAll, kWriteFd | kReadFs, 0, F, 264, 15},
  {"ceil.w.e", "D,S", OP(17) | RS(18) | FN(14), kAll, kWriteFd | kReadFs, 0, F, 267, 15},
  {"floor.w.e", "D,S", OP(17) | RS(18) | FN(15), kAll, kWriteFd | kReadFs, 0, F, 270, 15},
  {"cvt.l.e", "D,S", OP(17) | RS(18) | FN(37), kAll, kWriteFd | kReadFs, 0, F, 285, 15},
  {"cvt.l.w", "D,S", OP(17) | RS(20) | FN(37), kAll, kWriteFd | kReadFs, 0, F, 286, 15},
  {"cvt.e.l", "D,S", OP(17) | RS(21) | FN(34), kAll, kWriteFd | kReadFs, 0, F, 289, 15},
  {"cvt.w.l", "D,S", OP(17) | RS(21) | FN(36), kAll, kWriteFd | kReadFs, 0, F, 290, 15},
  {"c.f.e", "S,T", OP(17) | RS(18) | FN(48), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 204, 16},
  {"c.un.e", "S,T", OP(17) | RS(18) | FN(49), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 207, 16},
  {"c.eq.e", "S,T", OP(17) | RS(18) | FN(50), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 210, 16},
  {"c.ueq.e", "S,T", OP(17) | RS(18) | FN(51), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 213, 16},
  {"c.olt.e", "S,T", OP(17) | RS(18) | FN(52), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 216, 16},
  {"c.ult.e", "S,T", OP(17) | RS(18) | FN(53), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 219, 16},
  {"c.ole.e", "S,T", OP(17) | RS(18) | FN(54), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 222, 16},
  {"c.ule.e", "S,T", OP(17) | RS(18) | FN(55), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 225, 16},
  {"c.sf.e", "S,T", OP(17) | RS(18) | FN(56), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 228, 16},
  {"c.ngle.e", "S,T", OP(17) | RS(18) | FN(57), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 231, 16},
  {"c.seq.e", "S,T", OP(17) | RS(18) | FN(58), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 234, 16},
  {"c.ngl.e", "S,T", OP(17) | RS(18) | FN(59), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 237, 16},
  {"c.lt.e", "S,T", OP(17) | RS(18) | FN(60), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 240, 16},
  {"c.nge.e", "S,T", OP(17) | RS(18) | FN(61), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 243, 16},
  {"c.le.e", "S,T", OP(17) | RS(18) | FN(62), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 246, 16},
  {"c.ngt.e", "S,T", OP(17) | RS(18) | FN(63), kAll, kReadFs | kReadFt | kWriteFcc | kFpCompare, 0, F, 249, 16},
  {"li.s", "D", OP(17) | RS(16) | FN(38), kAll, kWriteFd, 0, F, 256, 20},
  {"li.d", "D", OP(17) | RS(17) | FN(38), kAll, kWriteFd, 0, F, 257, 20},
  {"li.e", "D", OP(17) | RS(18) | FN(38), kAll, kWriteFd, 0, F, 258, 20},
  {"mad.s", "D,S,T", OP(17) | RS(24), kAll, kWriteFd | kReadFr | kReadFs | kReadFt, 0, F, 292, 30},
  {"mad.d", "D,S,T", OP(17) | RS(25), kAll, kWriteFd | kReadFr | kReadFs | kReadFt, 0, F, 293, 30},
  {"mad.e", "D,S,T", OP(17) | RS(26), kAll, kWriteFd | kReadFr | kReadFs | kReadFt, 0, F, 294, 30},
  {"msb.s", "D,S,T", OP(17) | RS(24) | FN(1), kAll, kWriteFd | kReadFr | kReadFs | kReadFt, 0, F, 295, 30},
  {"msb.d", "D,S,T", OP(17) | RS(25) | FN(1), kAll, kWriteFd | kReadFr | kReadFs | kReadFt, 0, F, 296, 30},
  {"msb.e", "D,S,T", OP(17) | RS(26) | FN(1), kAll, kWriteFd | kReadFr | kReadFs | kReadFt, 0, F, 297, 30},
  {"lsc1", "T,o(b)", OP(51), kAll, kLdF, 0, I, 142, 13},
  {"ssc1", "T,o(b)", OP(59), kAll, kStF, 0, I, 143, 10},
};
// clang-format on
const size_t kNumInsns = sizeof(kInsns) / sizeof(kInsns[0]);

namespace {

// Rows indexed by primary opcode and, for the opcodes that dispatch on a
// second field, by that field; each slot lists its candidate rows in table
// order.  Built once; the decoder then tests only a handful of rows per word.
uint32_t sub_count(uint32_t o) {
  // Each count must be one more than the largest value subfield can return for the same opcode. If
  // it were smaller, a word would run over into the slots of the next opcode. The cases here, in
  // subfield, in slot_bits and in slot_word therefore have to be changed together.
  switch (o) {
    case kSpecial: return 64;
    // These opcodes dispatch on a five-bit field, rt for REGIMM and rs for the coprocessors, which
    // gives values 0 to 31.
    case kRegimm: case kCop0: case kCop1: case kCop2: return 32;
    // 2048 is 32 values of rs times 64 of funct. COP3 rows fix rs but may leave the low bits to a
    // branch offset, while COP1X rows fix funct and use rs as an operand, so neither field would
    // separate both groups. kCop3 and kCop1x have the same value, and one case serves the two.
    case 19: return 2048;  // COP3 by rs, COP1X by funct: both fields
    // The opcode alone picks the slot, so its rows share one list. Opcode 4, for example, has the
    // candidates b, beqz and beq. An opcode without any row, such as 30, still gets a slot, which
    // stays empty.
    default: return 1;
  }
}

// Gives the position of a word within the slots of its opcode. Adding it to the opcode's first
// slot yields the slot number, and the result stays below sub_count(op(word)), so no further range
// check is needed at lookup.
uint32_t subfield(uint32_t word) {
  switch (op(word)) {
    // SPECIAL instructions share opcode 0 and are told apart by their low six bits. Tests on other
    // fields, such as the zero rt that makes an addu a move, are left to the row masks.
    case kSpecial: return funct(word);
    case kRegimm: return rt(word);
    // For coprocessor 1 the rs bits are also the format field, so single and double arithmetic
    // land in different slots: add.s has 16 there and add.d has 17.
    case kCop0: case kCop1: case kCop2: return rs(word);
    // Packs both fields into eleven bits, with funct in the low six. An rs of 8 with a funct of 5
    // gives 8 * 64 + 5 = 517, and the largest value is 31 * 64 + 63 = 2047. slot_word takes the
    // number apart in the same order.
    case 19: return funct(word) | (rs(word) << 6);
    // Zero is the one valid position for an opcode that has a single slot.
    default: return 0;
  }
}

// The bits that select a slot, and a word carrying a slot's values in them.
uint32_t slot_bits(uint32_t o) {
  // These must be exactly the fields that subfield extracts, together with the opcode. A missing
  // bit would only lengthen the candidate lists, but a bit that subfield ignores would drop rows
  // from a slot whose words they can match.
  switch (o) {
    case kSpecial: return kMaskOp | kMaskFn;
    case kRegimm: return kMaskOp | kMaskRt;
    case kCop0: case kCop1: case kCop2: return kMaskOp | kMaskRs;
    // Both fields are fixed in each of these slots, so a row is compared on rs and funct wherever
    // its own mask covers them. A mask that leaves out rs, such as that of madd.s, puts the row in
    // 32 slots.
    case 19: return kMaskOp | kMaskRs | kMaskFn;
    // No second field takes part, so a row enters the slot on its opcode alone.
    default: return kMaskOp;
  }
}

// The inverse of subfield: the word built for slot s of opcode o yields o from op() and s from
// subfield(). Its other bits are zero and mean nothing, which is why the caller masks them away
// before comparing.
uint32_t slot_word(uint32_t o, uint32_t s) {
  switch (o) {
    case kSpecial: return OP(o) | FN(s);
    case kRegimm: return OP(o) | RT(s);
    case kCop0: case kCop1: case kCop2: return OP(o) | RS(s);
    // Undoes the packing of both fields: for s = 517 the low six bits give funct 5 and 517 >> 6
    // gives rs 8.
    case 19: return OP(o) | FN(s & 63) | RS(s >> 6);
    // Here s can only be 0, because sub_count is 1 for these opcodes, so it is not used.
    default: return OP(o);
  }
}

// Lists of candidate rows stored end to end in one array, with a second array marking where each
// begins. Slot k owns the entries from start[k] up to, but not including, start[k + 1]. The object
// is complete once constructed, and the decoders see it through a const reference.
struct Index {
  // The extra 65th entry holds the total number of slots. With the present counts base[1] is 64,
  // base[2] is 96 and base[64] is 2298.
  uint32_t base[65];            // first slot of each opcode
  // Has one entry more than there are slots, so that the last slot too can read its end from the
  // entry after it.
  std::vector<uint32_t> start;  // per slot, its first position in rows
  // Positions in kInsns, kept in 16 bits, which limits the table to 65536 rows. A row number may
  // appear under several slots: the c0 row is listed for each rs value from 16 to 31.
  std::vector<uint16_t> rows;

  // Visits opcodes and their slots in the order in which base numbers them. This makes the
  // position of each push into start equal to the slot number, which is the assumption both
  // decoders rest on.
  Index() {
    base[0] = 0;
    // A running sum: opcode 0 takes 64 slots, so opcode 1 begins at 64; it takes 32, so opcode 2
    // begins at 96; from there each single-slot opcode adds one.
    for (uint32_t o = 0; o < 64; ++o) base[o + 1] = base[o] + sub_count(o);
    // Room for each slot and the closing entry. This saves reallocation and does not change the
    // size, so the pushes below still start at position 0.
    start.reserve(base[64] + 1);
    for (uint32_t o = 0; o < 64; ++o) {
      // The same for every slot of the opcode, so it is worked out once outside the inner loop.
      const uint32_t bits = slot_bits(o);
      for (uint32_t s = 0; s < sub_count(o); ++s) {
        // Recorded before any row is added, so a slot that collects none has the same start as the
        // slot after it, and the decoder's loop over it ends at once.
        start.push_back(uint32_t(rows.size()));
        // A row can match some word of the slot when it agrees with the slot
        // on the bits that both its mask and the slot's fields fix.
        const uint32_t word = slot_word(o, s);
        // Going through the whole table in ascending order is what carries its precedence into
        // each list. Slot 0 of SPECIAL receives nop, ssnop, ehb and sll in that order, so the
        // all-zero word is found as nop before sll is tried.
        for (size_t r = 0; r < kNumInsns; ++r) {
          // Rows with a zero level mask exist for encoding and would fail the level test of both
          // decoders, so leaving them out only shortens the lists. The kM32 rows have a nonzero
          // mask and stay in, as decode_mips32 searches the same index.
          if (kInsns[r].isa == 0) continue;
          // Keeps the bits that the row and the slot both fix. For the c0 row in an rs slot that
          // is the opcode and bit 25, since its mask does not cover the rest of rs.
          const uint32_t m = kInsns[r].mask & bits;
          // Agreement on the shared bits makes the row a candidate, not yet a match. Both srl and
          // rotr enter the slot for function 2, although they need different rs values; the full
          // mask is applied when a word is decoded.
          if ((word & m) == (kInsns[r].match & m)) rows.push_back(uint16_t(r));
        }
      }
    }
    // Closes the last slot. Without this entry, looking up an opcode 63 word would read past the
    // end of start.
    start.push_back(uint32_t(rows.size()));
  }
};

// Builds the index on the first call and hands back the same object afterwards. A static local is
// initialised once even when several threads arrive together, and since the object is const, later
// calls can share it without a lock.
const Index &index() {
  static const Index idx;
  return idx;
}

}  // namespace

// Finds the slot of the word, then returns the first listed row that exists at the level and whose
// fixed bits agree. The pointer refers to an element of kInsns, so it stays valid for the whole
// run, must not be freed, and can be compared with other row pointers.
const Insn *decode(uint32_t word, int isa_level) {
  // A level outside 1-4 is brought to the nearest end. This matters for isa_bit: level 0 would
  // shift by a negative count, and level 5 would give 16, the value of kM32, and so let MIPS32
  // rows through.
  if (isa_level < 1) isa_level = 1;
  if (isa_level > kMaxIsa) isa_level = kMaxIsa;
  // Level 3 gives 1 << 2 = 4, which is kI3. One bit is enough, because each row lists the levels
  // it exists in and not just the first of them.
  const uint8_t bit = isa_bit(isa_level);
  const Index &idx = index();
  // For 0x00851021 the opcode is 0 and the function is 33, so the slot is 0 + 33. For a lui word
  // the opcode is 15 and the subfield is 0, so the slot is base[15] = 109.
  const uint32_t slot = idx.base[op(word)] + subfield(word);
  // The next slot's start serves as the end, so an empty slot is passed over without a special
  // case.
  for (uint32_t i = idx.start[slot]; i < idx.start[slot + 1]; ++i) {
    const Insn &in = kInsns[idx.rows[i]];
    // The level test settles words whose meaning changed between levels: opcode 55 is ldc3 at
    // level 2 and ld from level 3 on. The mask test then settles aliases: 0x00851021 has rt 5,
    // fails the move row, which demands rt 0, and is accepted by addu.
    if ((in.isa & bit) && (word & in.mask) == in.match) return &in;
  }
  // Reached when the slot is empty, when its rows belong to other levels, or when a field that
  // must be zero is not. Callers have to test for null before reading a name or flags.
  return nullptr;
}

// The same search without a level, accepting just the MIPS32 rows. An ordinary word such as an
// addu therefore gives null here, so a null result does not mean that the word is unknown to
// decode as well.
const Insn *decode_mips32(uint32_t word) {
  const Index &idx = index();
  // Opcodes 28 and 31 have one slot each, so their rows are told apart by mask alone. For
  // 0x70851002 the slot is that of opcode 28, where madd and maddu fail on the function field and
  // mul, with function 2, is accepted.
  const uint32_t slot = idx.base[op(word)] + subfield(word);
  for (uint32_t i = idx.start[slot]; i < idx.start[slot + 1]; ++i) {
    const Insn &in = kInsns[idx.rows[i]];
    // kM32 is 16 and the four level bits add up to 15, so this test and the one in decode select
    // separate sets of rows as long as no row combines the two.
    if ((in.isa & kM32) && (word & in.mask) == in.match) return &in;
  }
  // No MIPS32 row fits. That includes words from the ordinary levels, whose rows may share the
  // slot but lack the kM32 bit.
  return nullptr;
}

// Indexed directly by a five-bit register field, so the order is the hardware numbering: t0 is 8,
// s0 is 16, t8 follows s7 at 24, and ra is 31. Register 30 is spelled s8 here, which matters to
// anything that compares listings as text.
const char *const kGprNames[32] = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

// Has the same length and order as kGprNames, so either table can be passed where 32 register
// names are expected and indexed with the same field value.
const char *const kGprNumeric[32] = {
    "$0",  "$1",  "$2",  "$3",  "$4",  "$5",  "$6",  "$7",  "$8",  "$9",  "$10",
    "$11", "$12", "$13", "$14", "$15", "$16", "$17", "$18", "$19", "$20", "$21",
    "$22", "$23", "$24", "$25", "$26", "$27", "$28", "$29", "$30", "$31"};

namespace {
// MIPS I listings name the R3000's registers, MIPS III listings the R4000's;
// MIPS II and IV listings number them.
const char *const kCp0R3000[32] = {
    "c0_index", "c0_random", "c0_entrylo", nullptr, "c0_context", nullptr, nullptr, nullptr,
    "c0_badvaddr", nullptr, "c0_entryhi", nullptr, "c0_sr", "c0_cause", "c0_epc", "c0_prid",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Agrees with the R3000 table on the registers both name, except for register 2, which is
// c0_entrylo there and c0_entrylo0 here. It also fills numbers that table leaves null, such as 9
// for c0_count. Entries 7, 21 to 25 and 31 are null and have to be kept as placeholders, or the
// names after them would move to the wrong numbers.
const char *const kCp0R4000[32] = {
    "c0_index", "c0_random", "c0_entrylo0", "c0_entrylo1", "c0_context", "c0_pagemask", "c0_wired",
    nullptr, "c0_badvaddr", "c0_count", "c0_entryhi", "c0_compare", "c0_sr", "c0_cause", "c0_epc",
    "c0_prid", "c0_config", "c0_lladdr", "c0_watchlo", "c0_watchhi", "c0_xcontext", nullptr,
    nullptr, nullptr, nullptr, nullptr, "c0_ecc", "c0_cacheerr", "c0_taglo", "c0_taghi",
    "c0_errorepc", nullptr};
}  // namespace

// Chooses a table by level and returns its entry, which may itself be null. Null thus covers an
// unnamed register, a level that numbers its registers and a number out of range, and the caller
// treats them alike. Unlike decode, it does not clamp the level: 0 gives null and not the level 1
// names.
const char *cp0_name(int isa_level, unsigned reg) {
  // Both tables have 32 entries. A five-bit field cannot exceed 31, but the parameter is a plain
  // unsigned, so larger values are turned away before indexing.
  if (reg >= 32) return nullptr;
  switch (isa_level) {
    // Register 9 gives null at this level and "c0_count" at level 3, so the same move can be
    // listed with a number at one level and a name at the other.
    case 1: return kCp0R3000[reg];
    case 3: return kCp0R4000[reg];
    // Takes levels 2 and 4 as well as any value outside the range, so the register is shown by
    // number.
    default: return nullptr;
  }
}

// Names the two control registers that have a spelling of their own, the implementation register 0
// and the status register 31. A switch needs no range check, because any other number, however
// large, falls through to null.
const char *fcr_name(unsigned reg) {
  switch (reg) {
    case 0: return "c1_fir";
    case 31: return "c1_fcsr";
    default: return nullptr;
  }
}

}  // namespace mips
