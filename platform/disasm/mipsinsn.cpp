// The MIPS I-IV instruction rows and the decoder over them.
#include "platform/mipsinsn.h"

#include <array>
#include <vector>

namespace mips {
namespace {

constexpr uint32_t kAll = 0xffffffffu;
constexpr uint32_t kOp = kMaskOp, kRs = kMaskRs, kRt = kMaskRt, kRd = kMaskRd, kSa = kMaskSa,
                   kFn = kMaskFn;
constexpr uint32_t kLow11 = 0x7ffu;  // rd-less coprocessor moves keep bits 0-10 clear
constexpr uint32_t kCo = 1u << 25;   // coprocessor operation bit

// Recurring flag sets.
constexpr uint64_t kAlu3 = kWriteRd | kReadRs | kReadRt;
constexpr uint64_t kShift = kWriteRd | kReadRt;
constexpr uint64_t kShiftV = kWriteRd | kReadRt | kReadRs;
constexpr uint64_t kAluI = kWriteRt | kReadRs;
constexpr uint64_t kBr = kBranch | kDelaySlot;
constexpr uint64_t kBr1 = kBr | kReadRs;
constexpr uint64_t kBr2 = kBr | kReadRs | kReadRt;
constexpr uint64_t kLd = kLoad | kLoadDelay | kWriteRt | kReadRs;
constexpr uint64_t kSt = kStore | kReadRt | kReadRs;
constexpr uint64_t kLdF = kLoad | kLoadDelay | kWriteFt | kReadRs;
constexpr uint64_t kStF = kStore | kReadFt | kReadRs;
constexpr uint64_t kLdC = kLoad | kLoadDelay | kWriteCop | kReadRs;
constexpr uint64_t kStC = kStore | kReadCop | kReadRs;
constexpr uint64_t kMfc = kWriteRt | kCopMove | kLoadDelay | kReadCop;
constexpr uint64_t kMtc = kReadRt | kCopMove | kWriteCop;
constexpr uint64_t kHiLoW = kWriteHi | kWriteLo | kMulDiv | kReadRs | kReadRt;
constexpr uint64_t kTrapR = kTrap | kReadRs | kReadRt;
constexpr uint64_t kTrapI = kTrap | kReadRs;
constexpr uint64_t kD = kDoubleword;

constexpr Format R = Format::R, I = Format::I, J = Format::J, G = Format::Regimm, C = Format::Cop,
                 F = Format::Fp, X = Format::Fpx;

// Masks of the common shapes.
constexpr uint32_t mR3 = kOp | kSa | kFn;        // rd, rs, rt
constexpr uint32_t mShift = kOp | kRs | kFn;     // rd, rt, sa
constexpr uint32_t mMulDiv = kOp | kRd | kSa | kFn;
constexpr uint32_t mRegimm = kOp | kRt;

}  // namespace

// clang-format off
const Insn kInsns[] = {
  // ---- SPECIAL -----------------------------------------------------------
  {"nop",     "",        0x00000000,                    kAll,               kAlias,                          kIsa1up, R},
  {"ssnop",   "",        SA(1),                         kAll,               kAlias,                          kIsa1up, R},
  {"ehb",     "",        SA(3),                         kAll,               kAlias,                          kIsa1up, R},
  {"sll",     "d,t,<",   FN(0),                         mShift,             kShift,                          kIsa1up, R},
  {"movf",    "d,s,N",   FN(1),                         kOp | RT(3) | kSa | kFn, kWriteRd | kReadRs | kReadRd | kReadFcc, kIsa4, R},
  {"movt",    "d,s,N",   FN(1) | RT(1),                 kOp | RT(3) | kSa | kFn, kWriteRd | kReadRs | kReadRd | kReadFcc, kIsa4, R},
  {"srl",     "d,t,<",   FN(2),                         mShift,             kShift,                          kIsa1up, R},
  {"sra",     "d,t,<",   FN(3),                         mShift,             kShift,                          kIsa1up, R},
  {"sllv",    "d,t,s",   FN(4),                         mR3,                kShiftV,                         kIsa1up, R},
  {"srlv",    "d,t,s",   FN(6),                         mR3,                kShiftV,                         kIsa1up, R},
  {"srav",    "d,t,s",   FN(7),                         mR3,                kShiftV,                         kIsa1up, R},
  {"jr",      "s",       FN(8),                         kOp | kRt | kRd | kSa | kFn, kReadRs | kJump | kDelaySlot, kIsa1up, R},
  {"jalr",    "s",       FN(9) | RD(31),                kOp | kRt | kRd | kSa | kFn, kReadRs | kWriteRd | kJump | kDelaySlot | kAlias, kIsa1up, R},
  {"jalr",    "d,s",     FN(9),                         kOp | kRt | kSa | kFn, kReadRs | kWriteRd | kJump | kDelaySlot, kIsa1up, R},
  {"movz",    "d,s,t",   FN(10),                        mR3,                kAlu3 | kReadRd,                 kIsa4,   R},
  {"movn",    "d,s,t",   FN(11),                        mR3,                kAlu3 | kReadRd,                 kIsa4,   R},
  {"syscall", "Y",       FN(12),                        kOp | kFn,          kSyscall,                        kIsa1up, R},
  {"break",   "B",       FN(13),                        kOp | kFn,          kSyscall,                        kIsa1up, R},
  {"sync",    "",        FN(15),                        kAll,               kSync,                           kIsa2up, R},
  {"mfhi",    "d",       FN(16),                        kOp | kRs | kRt | kSa | kFn, kWriteRd | kReadHi,     kIsa1up, R},
  {"mthi",    "s",       FN(17),                        kOp | kRt | kRd | kSa | kFn, kReadRs | kWriteHi,     kIsa1up, R},
  {"mflo",    "d",       FN(18),                        kOp | kRs | kRt | kSa | kFn, kWriteRd | kReadLo,     kIsa1up, R},
  {"mtlo",    "s",       FN(19),                        kOp | kRt | kRd | kSa | kFn, kReadRs | kWriteLo,     kIsa1up, R},
  {"dsllv",   "d,t,s",   FN(20),                        mR3,                kShiftV | kD,                    kIsa3up, R},
  {"dsrlv",   "d,t,s",   FN(22),                        mR3,                kShiftV | kD,                    kIsa3up, R},
  {"dsrav",   "d,t,s",   FN(23),                        mR3,                kShiftV | kD,                    kIsa3up, R},
  {"mult",    "s,t",     FN(24),                        mMulDiv,            kHiLoW,                          kIsa1up, R},
  {"multu",   "s,t",     FN(25),                        mMulDiv,            kHiLoW,                          kIsa1up, R},
  {"div",     "z,s,t",   FN(26),                        mMulDiv,            kHiLoW,                          kIsa1up, R},
  {"divu",    "z,s,t",   FN(27),                        mMulDiv,            kHiLoW,                          kIsa1up, R},
  {"dmult",   "s,t",     FN(28),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R},
  {"dmultu",  "s,t",     FN(29),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R},
  {"ddiv",    "z,s,t",   FN(30),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R},
  {"ddivu",   "z,s,t",   FN(31),                        mMulDiv,            kHiLoW | kD,                     kIsa3up, R},
  {"add",     "d,s,t",   FN(32),                        mR3,                kAlu3,                           kIsa1up, R},
  {"move",    "d,s",     FN(33),                        mR3 | kRt,          kWriteRd | kReadRs | kAlias,     kIsa1up, R},
  {"addu",    "d,s,t",   FN(33),                        mR3,                kAlu3,                           kIsa1up, R},
  {"neg",     "d,t",     FN(34),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias,     kIsa1up, R},
  {"sub",     "d,s,t",   FN(34),                        mR3,                kAlu3,                           kIsa1up, R},
  {"negu",    "d,t",     FN(35),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias,     kIsa1up, R},
  {"subu",    "d,s,t",   FN(35),                        mR3,                kAlu3,                           kIsa1up, R},
  {"and",     "d,s,t",   FN(36),                        mR3,                kAlu3,                           kIsa1up, R},
  {"move",    "d,s",     FN(37),                        mR3 | kRt,          kWriteRd | kReadRs | kAlias,     kIsa1up, R},
  {"or",      "d,s,t",   FN(37),                        mR3,                kAlu3,                           kIsa1up, R},
  {"xor",     "d,s,t",   FN(38),                        mR3,                kAlu3,                           kIsa1up, R},
  {"nor",     "d,s,t",   FN(39),                        mR3,                kAlu3,                           kIsa1up, R},
  {"slt",     "d,s,t",   FN(42),                        mR3,                kAlu3,                           kIsa1up, R},
  {"sltu",    "d,s,t",   FN(43),                        mR3,                kAlu3,                           kIsa1up, R},
  {"dadd",    "d,s,t",   FN(44),                        mR3,                kAlu3 | kD,                      kIsa3up, R},
  {"move",    "d,s",     FN(45),                        mR3 | kRt,          kWriteRd | kReadRs | kAlias | kD, kIsa3up, R},
  {"daddu",   "d,s,t",   FN(45),                        mR3,                kAlu3 | kD,                      kIsa3up, R},
  {"dneg",    "d,t",     FN(46),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias | kD, kIsa3up, R},
  {"dsub",    "d,s,t",   FN(46),                        mR3,                kAlu3 | kD,                      kIsa3up, R},
  {"dnegu",   "d,t",     FN(47),                        mR3 | kRs,          kWriteRd | kReadRt | kAlias | kD, kIsa3up, R},
  {"dsubu",   "d,s,t",   FN(47),                        mR3,                kAlu3 | kD,                      kIsa3up, R},
  {"tge",     "s,tq",    FN(48),                        kOp | kFn,          kTrapR,                          kIsa2up, R},
  {"tgeu",    "s,tq",    FN(49),                        kOp | kFn,          kTrapR,                          kIsa2up, R},
  {"tlt",     "s,tq",    FN(50),                        kOp | kFn,          kTrapR,                          kIsa2up, R},
  {"tltu",    "s,tq",    FN(51),                        kOp | kFn,          kTrapR,                          kIsa2up, R},
  {"teq",     "s,tq",    FN(52),                        kOp | kFn,          kTrapR,                          kIsa2up, R},
  {"tne",     "s,tq",    FN(54),                        kOp | kFn,          kTrapR,                          kIsa2up, R},
  {"dsll",    "d,t,<",   FN(56),                        mShift,             kShift | kD,                     kIsa3up, R},
  {"dsrl",    "d,t,<",   FN(58),                        mShift,             kShift | kD,                     kIsa3up, R},
  {"dsra",    "d,t,<",   FN(59),                        mShift,             kShift | kD,                     kIsa3up, R},
  {"dsll32",  "d,t,<",   FN(60),                        mShift,             kShift | kD,                     kIsa3up, R},
  {"dsrl32",  "d,t,<",   FN(62),                        mShift,             kShift | kD,                     kIsa3up, R},
  {"dsra32",  "d,t,<",   FN(63),                        mShift,             kShift | kD,                     kIsa3up, R},

  // ---- REGIMM ------------------------------------------------------------
  {"bltz",    "s,p",     OP(1) | RT(0),                 mRegimm,            kBr1,                            kIsa1up, G},
  {"b",       "p",       OP(1) | RT(1),                 mRegimm | kRs,      kBr | kAlias,                    kIsa1up, G},
  {"bgez",    "s,p",     OP(1) | RT(1),                 mRegimm,            kBr1,                            kIsa1up, G},
  {"bltzl",   "s,p",     OP(1) | RT(2),                 mRegimm,            kBr1 | kLikely,                  kIsa2up, G},
  {"bgezl",   "s,p",     OP(1) | RT(3),                 mRegimm,            kBr1 | kLikely,                  kIsa2up, G},
  {"tgei",    "s,j",     OP(1) | RT(8),                 mRegimm,            kTrapI,                          kIsa2up, G},
  {"tgeiu",   "s,j",     OP(1) | RT(9),                 mRegimm,            kTrapI,                          kIsa2up, G},
  {"tlti",    "s,j",     OP(1) | RT(10),                mRegimm,            kTrapI,                          kIsa2up, G},
  {"tltiu",   "s,j",     OP(1) | RT(11),                mRegimm,            kTrapI,                          kIsa2up, G},
  {"teqi",    "s,j",     OP(1) | RT(12),                mRegimm,            kTrapI,                          kIsa2up, G},
  {"tnei",    "s,j",     OP(1) | RT(14),                mRegimm,            kTrapI,                          kIsa2up, G},
  {"bltzal",  "s,p",     OP(1) | RT(16),                mRegimm,            kBr1 | kWriteRa,                 kIsa1up, G},
  {"bal",     "p",       OP(1) | RT(17),                mRegimm | kRs,      kBr | kWriteRa | kAlias,         kIsa1up, G},
  {"bgezal",  "s,p",     OP(1) | RT(17),                mRegimm,            kBr1 | kWriteRa,                 kIsa1up, G},
  {"bltzall", "s,p",     OP(1) | RT(18),                mRegimm,            kBr1 | kWriteRa | kLikely,       kIsa2up, G},
  {"bgezall", "s,p",     OP(1) | RT(19),                mRegimm,            kBr1 | kWriteRa | kLikely,       kIsa2up, G},

  // ---- Jumps, branches, immediates ----------------------------------------
  {"j",       "a",       OP(2),                         kOp,                kJump | kDelaySlot,              kIsa1up, J},
  {"jal",     "a",       OP(3),                         kOp,                kJump | kDelaySlot | kWriteRa,   kIsa1up, J},
  // The MIPS16 mode-switching jump: not of the base ISA, but listings show it
  // on every level, so it decodes here too.
  {"jalx",    "a",       OP(29),                        kOp,                kJump | kDelaySlot | kWriteRa,   kIsa1up, J},
  {"b",       "p",       OP(4),                         kOp | kRs | kRt,    kBr | kAlias,                    kIsa1up, I},
  {"beqz",    "s,p",     OP(4),                         kOp | kRt,          kBr1 | kAlias,                   kIsa1up, I},
  {"beq",     "s,t,p",   OP(4),                         kOp,                kBr2,                            kIsa1up, I},
  {"bnez",    "s,p",     OP(5),                         kOp | kRt,          kBr1 | kAlias,                   kIsa1up, I},
  {"bne",     "s,t,p",   OP(5),                         kOp,                kBr2,                            kIsa1up, I},
  {"blez",    "s,p",     OP(6),                         kOp | kRt,          kBr1,                            kIsa1up, I},
  {"bgtz",    "s,p",     OP(7),                         kOp | kRt,          kBr1,                            kIsa1up, I},
  {"addi",    "t,s,j",   OP(8),                         kOp,                kAluI,                           kIsa1up, I},
  {"li",      "t,j",     OP(9),                         kOp | kRs,          kWriteRt | kAlias,               kIsa1up, I},
  {"addiu",   "t,s,j",   OP(9),                         kOp,                kAluI,                           kIsa1up, I},
  {"slti",    "t,s,j",   OP(10),                        kOp,                kAluI,                           kIsa1up, I},
  {"sltiu",   "t,s,j",   OP(11),                        kOp,                kAluI,                           kIsa1up, I},
  {"andi",    "t,s,x",   OP(12),                        kOp,                kAluI,                           kIsa1up, I},
  {"li",      "t,x",     OP(13),                        kOp | kRs,          kWriteRt | kAlias,               kIsa1up, I},
  {"ori",     "t,s,x",   OP(13),                        kOp,                kAluI,                           kIsa1up, I},
  {"xori",    "t,s,x",   OP(14),                        kOp,                kAluI,                           kIsa1up, I},
  {"lui",     "t,x",     OP(15),                        kOp | kRs,          kWriteRt,                        kIsa1up, I},
  {"beqzl",   "s,p",     OP(20),                        kOp | kRt,          kBr1 | kLikely | kAlias,         kIsa2up, I},
  {"beql",    "s,t,p",   OP(20),                        kOp,                kBr2 | kLikely,                  kIsa2up, I},
  {"bnezl",   "s,p",     OP(21),                        kOp | kRt,          kBr1 | kLikely | kAlias,         kIsa2up, I},
  {"bnel",    "s,t,p",   OP(21),                        kOp,                kBr2 | kLikely,                  kIsa2up, I},
  {"blezl",   "s,p",     OP(22),                        kOp | kRt,          kBr1 | kLikely,                  kIsa2up, I},
  {"bgtzl",   "s,p",     OP(23),                        kOp | kRt,          kBr1 | kLikely,                  kIsa2up, I},
  {"daddi",   "t,s,j",   OP(24),                        kOp,                kAluI | kD,                      kIsa3up, I},
  {"daddiu",  "t,s,j",   OP(25),                        kOp,                kAluI | kD,                      kIsa3up, I},

  // ---- Loads and stores ----------------------------------------------------
  {"ldl",     "t,o(b)",  OP(26),                        kOp,                kLd | kReadRt | kD,              kIsa3up, I},
  {"ldr",     "t,o(b)",  OP(27),                        kOp,                kLd | kReadRt | kD,              kIsa3up, I},
  {"lb",      "t,o(b)",  OP(32),                        kOp,                kLd,                             kIsa1up, I},
  {"lh",      "t,o(b)",  OP(33),                        kOp,                kLd,                             kIsa1up, I},
  {"lwl",     "t,o(b)",  OP(34),                        kOp,                kLd | kReadRt,                   kIsa1up, I},
  {"lw",      "t,o(b)",  OP(35),                        kOp,                kLd,                             kIsa1up, I},
  {"lbu",     "t,o(b)",  OP(36),                        kOp,                kLd,                             kIsa1up, I},
  {"lhu",     "t,o(b)",  OP(37),                        kOp,                kLd,                             kIsa1up, I},
  {"lwr",     "t,o(b)",  OP(38),                        kOp,                kLd | kReadRt,                   kIsa1up, I},
  {"lwu",     "t,o(b)",  OP(39),                        kOp,                kLd,                             kIsa3up, I},
  {"sb",      "t,o(b)",  OP(40),                        kOp,                kSt,                             kIsa1up, I},
  {"sh",      "t,o(b)",  OP(41),                        kOp,                kSt,                             kIsa1up, I},
  {"swl",     "t,o(b)",  OP(42),                        kOp,                kSt,                             kIsa1up, I},
  {"sw",      "t,o(b)",  OP(43),                        kOp,                kSt,                             kIsa1up, I},
  {"sdl",     "t,o(b)",  OP(44),                        kOp,                kSt | kD,                        kIsa3up, I},
  {"sdr",     "t,o(b)",  OP(45),                        kOp,                kSt | kD,                        kIsa3up, I},
  {"swr",     "t,o(b)",  OP(46),                        kOp,                kSt,                             kIsa1up, I},
  {"cache",   "k,o(b)",  OP(47),                        kOp,                kReadRs,                         kIsa3up, I},
  {"lwc0",    "P,o(b)",  OP(48),                        kOp,                kLdC,                            kI1,     I},
  {"ll",      "t,o(b)",  OP(48),                        kOp,                kLd | kSync,                     kIsa2up, I},
  {"lwc1",    "T,o(b)",  OP(49),                        kOp,                kLdF,                            kIsa1up, I},
  {"lwc2",    "E,o(b)",  OP(50),                        kOp,                kLdC,                            kIsa1up, I},
  {"lwc3",    "E,o(b)",  OP(51),                        kOp,                kLdC,                            kI1 | kI2, I},
  {"pref",    "k,o(b)",  OP(51),                        kOp,                kReadRs,                         kIsa4,   I},
  {"lld",     "t,o(b)",  OP(52),                        kOp,                kLd | kSync | kD,                kIsa3up, I},
  {"ldc1",    "T,o(b)",  OP(53),                        kOp,                kLdF | kWriteFtPair | kD,        kIsa2up, I},
  {"ldc2",    "E,o(b)",  OP(54),                        kOp,                kLdC | kD,                       kIsa2up, I},
  {"ldc3",    "E,o(b)",  OP(55),                        kOp,                kLdC | kD,                       kI2,     I},
  {"ld",      "t,o(b)",  OP(55),                        kOp,                kLd | kD,                        kIsa3up, I},
  {"swc0",    "P,o(b)",  OP(56),                        kOp,                kStC,                            kI1,     I},
  {"sc",      "t,o(b)",  OP(56),                        kOp,                kSt | kWriteRt | kSync | kLoadDelay, kIsa2up, I},
  {"swc1",    "T,o(b)",  OP(57),                        kOp,                kStF,                            kIsa1up, I},
  {"swc2",    "E,o(b)",  OP(58),                        kOp,                kStC,                            kIsa1up, I},
  {"swc3",    "E,o(b)",  OP(59),                        kOp,                kStC,                            kI1 | kI2, I},
  {"scd",     "t,o(b)",  OP(60),                        kOp,                kSt | kWriteRt | kSync | kLoadDelay | kD, kIsa3up, I},
  {"sdc1",    "T,o(b)",  OP(61),                        kOp,                kStF | kD,                       kIsa2up, I},
  {"sdc2",    "E,o(b)",  OP(62),                        kOp,                kStC | kD,                       kIsa2up, I},
  {"sdc3",    "E,o(b)",  OP(63),                        kOp,                kStC | kD,                       kI2,     I},
  {"sd",      "t,o(b)",  OP(63),                        kOp,                kSt | kD,                        kIsa3up, I},

  // ---- Coprocessor 0 -------------------------------------------------------
  {"mfc0",    "t,H",     OP(16) | RS(0),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C},
  {"dmfc0",   "t,H",     OP(16) | RS(1),                kOp | kRs | kLow11, kMfc | kD,                       kIsa3up, C},
  {"cfc0",    "t,G",     OP(16) | RS(2),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C},
  {"mtc0",    "t,H",     OP(16) | RS(4),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C},
  {"dmtc0",   "t,H",     OP(16) | RS(5),                kOp | kRs | kLow11, kMtc | kD,                       kIsa3up, C},
  {"ctc0",    "t,G",     OP(16) | RS(6),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C},
  {"bc0f",    "p",       OP(16) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2 | kI3, C},
  {"bc0t",    "p",       OP(16) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2 | kI3, C},
  {"bc0fl",   "p",       OP(16) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2 | kI3, C},
  {"bc0tl",   "p",       OP(16) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2 | kI3, C},
  {"tlbr",    "",        OP(16) | kCo | FN(1),          kAll,               kReadCop | kWriteCop,            kIsa1up, C},
  {"tlbwi",   "",        OP(16) | kCo | FN(2),          kAll,               kReadCop | kWriteCop,            kIsa1up, C},
  {"tlbwr",   "",        OP(16) | kCo | FN(6),          kAll,               kReadCop | kWriteCop,            kIsa1up, C},
  {"tlbp",    "",        OP(16) | kCo | FN(8),          kAll,               kReadCop | kWriteCop,            kIsa1up, C},
  {"rfe",     "",        OP(16) | kCo | FN(16),         kAll,               kReadCop | kWriteCop,            kI1 | kI2, C},
  {"eret",    "",        OP(16) | kCo | FN(24),         kAll,               kReadCop | kWriteCop | kJump,    kIsa3up, C},
  {"wait",    "",        OP(16) | kCo | FN(32),         kAll,               kReadCop,                        kIsa3up, C},
  {"c0",      "c",       OP(16) | kCo,                  kOp | kCo,          kReadCop | kWriteCop,            kIsa1up, C},

  // ---- Coprocessor 1: moves and branches -------------------------------------
  {"mfc1",    "t,S",     OP(17) | RS(0),                kOp | kRs | kLow11, kWriteRt | kReadFs | kCopMove | kLoadDelay, kIsa1up, C},
  {"dmfc1",   "t,S",     OP(17) | RS(1),                kOp | kRs | kLow11, kWriteRt | kReadFs | kCopMove | kLoadDelay | kD, kIsa3up, C},
  {"cfc1",    "t,K",     OP(17) | RS(2),                kOp | kRs | kLow11, kWriteRt | kReadFcsr | kReadFcc | kCopMove | kLoadDelay, kIsa1up, C},
  {"mtc1",    "t,S",     OP(17) | RS(4),                kOp | kRs | kLow11, kReadRt | kWriteFs | kCopMove,  kIsa1up, C},
  {"dmtc1",   "t,S",     OP(17) | RS(5),                kOp | kRs | kLow11, kReadRt | kWriteFs | kCopMove | kD, kIsa3up, C},
  {"ctc1",    "t,K",     OP(17) | RS(6),                kOp | kRs | kLow11, kReadRt | kWriteFcsr | kWriteFcc | kWriteFsCtl | kCopMove, kIsa1up, C},
  {"bc1f",    "p",       OP(17) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadFcc,                  kIsa1up, C},
  {"bc1t",    "p",       OP(17) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadFcc,                  kIsa1up, C},
  {"bc1fl",   "p",       OP(17) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadFcc | kLikely,        kIsa2up, C},
  {"bc1tl",   "p",       OP(17) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadFcc | kLikely,        kIsa2up, C},
  {"bc1f",    "N,p",     OP(17) | RS(8) | RT(0),        kOp | kRs | RT(3),  kBr | kReadFcc,                  kIsa4,   C},
  {"bc1t",    "N,p",     OP(17) | RS(8) | RT(1),        kOp | kRs | RT(3),  kBr | kReadFcc,                  kIsa4,   C},
  {"bc1fl",   "N,p",     OP(17) | RS(8) | RT(2),        kOp | kRs | RT(3),  kBr | kReadFcc | kLikely,        kIsa4,   C},
  {"bc1tl",   "N,p",     OP(17) | RS(8) | RT(3),        kOp | kRs | RT(3),  kBr | kReadFcc | kLikely,        kIsa4,   C},

#define FP_ARITH(NAME, FNV, ISA)                                                                          \
  {NAME ".s", "D,S,T", OP(17) | RS(16) | FN(FNV), kOp | kRs | kFn, kWriteFd | kReadFs | kReadFt, ISA, F}, \
  {NAME ".d", "D,S,T", OP(17) | RS(17) | FN(FNV), kOp | kRs | kFn,                                       \
   kWriteFd | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, ISA, F}
#define FP_UNARY(NAME, FNV, ISA)                                                                          \
  {NAME ".s", "D,S", OP(17) | RS(16) | FN(FNV), kOp | kRs | kRt | kFn, kWriteFd | kReadFs, ISA, F},      \
  {NAME ".d", "D,S", OP(17) | RS(17) | FN(FNV), kOp | kRs | kRt | kFn,                                   \
   kWriteFd | kReadFs | kReadFsPair | kWriteFdPair | kD, ISA, F}
#define FP_CVT(NAME, FROM, FNV, ISA, EXTRA)                                                               \
  {NAME, "D,S", OP(17) | RS(FROM) | FN(FNV), kOp | kRs | kRt | kFn, kWriteFd | kReadFs | (EXTRA), ISA, F}

  // ---- Coprocessor 1: arithmetic -----------------------------------------------
  FP_ARITH("add", 0, kIsa1up),
  FP_ARITH("sub", 1, kIsa1up),
  FP_ARITH("mul", 2, kIsa1up),
  FP_ARITH("div", 3, kIsa1up),
  FP_UNARY("sqrt", 4, kIsa2up),
  FP_UNARY("abs", 5, kIsa1up),
  FP_UNARY("mov", 6, kIsa1up),
  FP_UNARY("neg", 7, kIsa1up),
  FP_CVT("round.l.s", 16, 8, kIsa3up, kWriteFdPair),
  FP_CVT("round.l.d", 17, 8, kIsa3up, kWriteFdPair | kReadFsPair),
  FP_CVT("trunc.l.s", 16, 9, kIsa3up, kWriteFdPair),
  FP_CVT("trunc.l.d", 17, 9, kIsa3up, kWriteFdPair | kReadFsPair),
  FP_CVT("ceil.l.s", 16, 10, kIsa3up, kWriteFdPair),
  FP_CVT("ceil.l.d", 17, 10, kIsa3up, kWriteFdPair | kReadFsPair),
  FP_CVT("floor.l.s", 16, 11, kIsa3up, kWriteFdPair),
  FP_CVT("floor.l.d", 17, 11, kIsa3up, kWriteFdPair | kReadFsPair),
  FP_CVT("round.w.s", 16, 12, kIsa2up, 0),
  FP_CVT("round.w.d", 17, 12, kIsa2up, kReadFsPair),
  FP_CVT("trunc.w.s", 16, 13, kIsa2up, 0),
  FP_CVT("trunc.w.d", 17, 13, kIsa2up, kReadFsPair),
  FP_CVT("ceil.w.s", 16, 14, kIsa2up, 0),
  FP_CVT("ceil.w.d", 17, 14, kIsa2up, kReadFsPair),
  FP_CVT("floor.w.s", 16, 15, kIsa2up, 0),
  FP_CVT("floor.w.d", 17, 15, kIsa2up, kReadFsPair),
  {"movf.s",  "D,S,N",   OP(17) | RS(16) | FN(17),      kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc, kIsa4, F},
  {"movt.s",  "D,S,N",   OP(17) | RS(16) | RT(1) | FN(17), kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc, kIsa4, F},
  {"movf.d",  "D,S,N",   OP(17) | RS(17) | FN(17),      kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc | kReadFsPair | kWriteFdPair | kD, kIsa4, F},
  {"movt.d",  "D,S,N",   OP(17) | RS(17) | RT(1) | FN(17), kOp | kRs | RT(3) | kFn, kWriteFd | kReadFd | kReadFs | kReadFcc | kReadFsPair | kWriteFdPair | kD, kIsa4, F},
  {"movz.s",  "D,S,t",   OP(17) | RS(16) | FN(18),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt, kIsa4, F},
  {"movz.d",  "D,S,t",   OP(17) | RS(17) | FN(18),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt | kReadFsPair | kWriteFdPair | kD, kIsa4, F},
  {"movn.s",  "D,S,t",   OP(17) | RS(16) | FN(19),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt, kIsa4, F},
  {"movn.d",  "D,S,t",   OP(17) | RS(17) | FN(19),      kOp | kRs | kFn,    kWriteFd | kReadFd | kReadFs | kReadRt | kReadFsPair | kWriteFdPair | kD, kIsa4, F},
  FP_UNARY("recip", 21, kIsa4),
  FP_UNARY("rsqrt", 22, kIsa4),
  FP_CVT("cvt.s.d", 17, 32, kIsa1up, kReadFsPair),
  FP_CVT("cvt.s.w", 20, 32, kIsa1up, 0),
  FP_CVT("cvt.s.l", 21, 32, kIsa3up, kReadFsPair),
  FP_CVT("cvt.d.s", 16, 33, kIsa1up, kWriteFdPair),
  FP_CVT("cvt.d.w", 20, 33, kIsa1up, kWriteFdPair),
  FP_CVT("cvt.d.l", 21, 33, kIsa3up, kWriteFdPair | kReadFsPair),
  FP_CVT("cvt.w.s", 16, 36, kIsa1up, 0),
  FP_CVT("cvt.w.d", 17, 36, kIsa1up, kReadFsPair),
  FP_CVT("cvt.l.s", 16, 37, kIsa3up, kWriteFdPair),
  FP_CVT("cvt.l.d", 17, 37, kIsa3up, kWriteFdPair | kReadFsPair),

  // Compares.  Before MIPS IV the fd field must be zero; from MIPS IV it holds
  // a condition code in its upper three bits, shown only when not zero.
#define FP_CMP(COND, FNV)                                                                                 \
  {"c." COND ".s", "S,T", OP(17) | RS(16) | FN(FNV), kOp | kRs | kSa | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare, kIsa1up, F}, \
  {"c." COND ".d", "S,T", OP(17) | RS(17) | FN(FNV), kOp | kRs | kSa | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare | kReadFsPair | kD, kIsa1up, F}, \
  {"c." COND ".s", "M,S,T", OP(17) | RS(16) | FN(FNV), kOp | kRs | SA(3) | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare, kIsa4, F}, \
  {"c." COND ".d", "M,S,T", OP(17) | RS(17) | FN(FNV), kOp | kRs | SA(3) | kFn, kReadFs | kReadFt | kWriteFcc | kFpCompare | kReadFsPair | kD, kIsa4, F}
  FP_CMP("f", 48),   FP_CMP("un", 49),  FP_CMP("eq", 50),  FP_CMP("ueq", 51),
  FP_CMP("olt", 52), FP_CMP("ult", 53), FP_CMP("ole", 54), FP_CMP("ule", 55),
  FP_CMP("sf", 56),  FP_CMP("ngle", 57), FP_CMP("seq", 58), FP_CMP("ngl", 59),
  FP_CMP("lt", 60),  FP_CMP("nge", 61), FP_CMP("le", 62),  FP_CMP("ngt", 63),
#undef FP_CMP
#undef FP_CVT
#undef FP_UNARY
#undef FP_ARITH
  {"c1",      "c",       OP(17) | kCo,                  kOp | kCo,          kReadFcsr | kWriteFcsr,          kIsa1up, C},

  // ---- Coprocessor 2 and 3 -------------------------------------------------------
  {"mfc2",    "t,G",     OP(18) | RS(0),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C},
  {"dmfc2",   "t,G",     OP(18) | RS(1),                kOp | kRs | kLow11, kMfc | kD,                       kIsa3up, C},
  {"cfc2",    "t,G",     OP(18) | RS(2),                kOp | kRs | kLow11, kMfc,                            kIsa1up, C},
  {"mtc2",    "t,G",     OP(18) | RS(4),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C},
  {"dmtc2",   "t,G",     OP(18) | RS(5),                kOp | kRs | kLow11, kMtc | kD,                       kIsa3up, C},
  {"ctc2",    "t,G",     OP(18) | RS(6),                kOp | kRs | kLow11, kMtc,                            kIsa1up, C},
  {"bc2f",    "p",       OP(18) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadCop,                  kIsa1up, C},
  {"bc2t",    "p",       OP(18) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadCop,                  kIsa1up, C},
  {"bc2fl",   "p",       OP(18) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kIsa2up, C},
  {"bc2tl",   "p",       OP(18) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kIsa2up, C},
  {"c2",      "c",       OP(18) | kCo,                  kOp | kCo,          kReadCop | kWriteCop,            kIsa1up, C},
  {"mfc3",    "t,G",     OP(19) | RS(0),                kOp | kRs | kLow11, kMfc,                            kI1 | kI2, C},
  {"cfc3",    "t,G",     OP(19) | RS(2),                kOp | kRs | kLow11, kMfc,                            kI1 | kI2, C},
  {"mtc3",    "t,G",     OP(19) | RS(4),                kOp | kRs | kLow11, kMtc,                            kI1 | kI2, C},
  {"ctc3",    "t,G",     OP(19) | RS(6),                kOp | kRs | kLow11, kMtc,                            kI1 | kI2, C},
  {"bc3f",    "p",       OP(19) | RS(8) | RT(0),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2, C},
  {"bc3t",    "p",       OP(19) | RS(8) | RT(1),        kOp | kRs | kRt,    kBr | kReadCop,                  kI1 | kI2, C},
  {"bc3fl",   "p",       OP(19) | RS(8) | RT(2),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2,     C},
  {"bc3tl",   "p",       OP(19) | RS(8) | RT(3),        kOp | kRs | kRt,    kBr | kReadCop | kLikely,        kI2,     C},
  {"c3",      "c",       OP(19) | kCo,                  kOp | kCo,          kReadCop | kWriteCop,            kI1 | kI2, C},

  // ---- COP1X (MIPS IV) -------------------------------------------------------------
  {"lwxc1",   "D,t(b)",  OP(19) | FN(0),                kOp | kRd | kFn,    kLoad | kLoadDelay | kWriteFd | kReadRs | kReadRt, kIsa4, X},
  {"ldxc1",   "D,t(b)",  OP(19) | FN(1),                kOp | kRd | kFn,    kLoad | kLoadDelay | kWriteFd | kWriteFdPair | kReadRs | kReadRt | kD, kIsa4, X},
  {"swxc1",   "S,t(b)",  OP(19) | FN(8),                kOp | kSa | kFn,    kStore | kReadFs | kReadRs | kReadRt, kIsa4, X},
  {"sdxc1",   "S,t(b)",  OP(19) | FN(9),                kOp | kSa | kFn,    kStore | kReadFs | kReadFsPair | kReadRs | kReadRt | kD, kIsa4, X},
  {"prefx",   "h,t(b)",  OP(19) | FN(15),               kOp | kSa | kFn,    kReadRs | kReadRt,               kIsa4,   X},
  {"madd.s",  "D,R,S,T", OP(19) | FN(32),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X},
  {"madd.d",  "D,R,S,T", OP(19) | FN(33),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X},
  {"msub.s",  "D,R,S,T", OP(19) | FN(40),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X},
  {"msub.d",  "D,R,S,T", OP(19) | FN(41),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X},
  {"nmadd.s", "D,R,S,T", OP(19) | FN(48),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X},
  {"nmadd.d", "D,R,S,T", OP(19) | FN(49),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X},
  {"nmsub.s", "D,R,S,T", OP(19) | FN(56),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt, kIsa4, X},
  {"nmsub.d", "D,R,S,T", OP(19) | FN(57),               kOp | kFn,          kWriteFd | kReadFr | kReadFs | kReadFt | kReadFsPair | kWriteFdPair | kD, kIsa4, X},
};
// clang-format on
const size_t kNumInsns = sizeof(kInsns) / sizeof(kInsns[0]);

namespace {

// Rows indexed by primary opcode and, for the opcodes that dispatch on a
// second field, by that field; each slot lists its candidate rows in table
// order.  Built once; the decoder then tests only a handful of rows per word.
uint32_t sub_count(uint32_t o) {
  switch (o) {
    case kSpecial: return 64;
    case kRegimm: case kCop0: case kCop1: case kCop2: return 32;
    case 19: return 2048;  // COP3 by rs, COP1X by funct: both fields
    default: return 1;
  }
}

uint32_t subfield(uint32_t word) {
  switch (op(word)) {
    case kSpecial: return funct(word);
    case kRegimm: return rt(word);
    case kCop0: case kCop1: case kCop2: return rs(word);
    case 19: return funct(word) | (rs(word) << 6);
    default: return 0;
  }
}

// The bits that select a slot, and a word carrying a slot's values in them.
uint32_t slot_bits(uint32_t o) {
  switch (o) {
    case kSpecial: return kMaskOp | kMaskFn;
    case kRegimm: return kMaskOp | kMaskRt;
    case kCop0: case kCop1: case kCop2: return kMaskOp | kMaskRs;
    case 19: return kMaskOp | kMaskRs | kMaskFn;
    default: return kMaskOp;
  }
}

uint32_t slot_word(uint32_t o, uint32_t s) {
  switch (o) {
    case kSpecial: return OP(o) | FN(s);
    case kRegimm: return OP(o) | RT(s);
    case kCop0: case kCop1: case kCop2: return OP(o) | RS(s);
    case 19: return OP(o) | FN(s & 63) | RS(s >> 6);
    default: return OP(o);
  }
}

struct Index {
  uint32_t base[65];            // first slot of each opcode
  std::vector<uint32_t> start;  // per slot, its first position in rows
  std::vector<uint16_t> rows;

  Index() {
    base[0] = 0;
    for (uint32_t o = 0; o < 64; ++o) base[o + 1] = base[o] + sub_count(o);
    start.reserve(base[64] + 1);
    for (uint32_t o = 0; o < 64; ++o) {
      const uint32_t bits = slot_bits(o);
      for (uint32_t s = 0; s < sub_count(o); ++s) {
        start.push_back(uint32_t(rows.size()));
        // A row can match some word of the slot when it agrees with the slot
        // on the bits that both its mask and the slot's fields fix.
        const uint32_t word = slot_word(o, s);
        for (size_t r = 0; r < kNumInsns; ++r) {
          const uint32_t m = kInsns[r].mask & bits;
          if ((word & m) == (kInsns[r].match & m)) rows.push_back(uint16_t(r));
        }
      }
    }
    start.push_back(uint32_t(rows.size()));
  }
};

const Index &index() {
  static const Index idx;
  return idx;
}

}  // namespace

const Insn *decode(uint32_t word, int isa_level) {
  if (isa_level < 1) isa_level = 1;
  if (isa_level > kMaxIsa) isa_level = kMaxIsa;
  const uint8_t bit = isa_bit(isa_level);
  const Index &idx = index();
  const uint32_t slot = idx.base[op(word)] + subfield(word);
  for (uint32_t i = idx.start[slot]; i < idx.start[slot + 1]; ++i) {
    const Insn &in = kInsns[idx.rows[i]];
    if ((in.isa & bit) && (word & in.mask) == in.match) return &in;
  }
  return nullptr;
}

const char *const kGprNames[32] = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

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
const char *const kCp0R4000[32] = {
    "c0_index", "c0_random", "c0_entrylo0", "c0_entrylo1", "c0_context", "c0_pagemask", "c0_wired",
    nullptr, "c0_badvaddr", "c0_count", "c0_entryhi", "c0_compare", "c0_sr", "c0_cause", "c0_epc",
    "c0_prid", "c0_config", "c0_lladdr", "c0_watchlo", "c0_watchhi", "c0_xcontext", nullptr,
    nullptr, nullptr, nullptr, nullptr, "c0_ecc", "c0_cacheerr", "c0_taglo", "c0_taghi",
    "c0_errorepc", nullptr};
}  // namespace

const char *cp0_name(int isa_level, unsigned reg) {
  if (reg >= 32) return nullptr;
  switch (isa_level) {
    case 1: return kCp0R3000[reg];
    case 3: return kCp0R4000[reg];
    default: return nullptr;
  }
}

const char *fcr_name(unsigned reg) {
  switch (reg) {
    case 0: return "c1_fir";
    case 31: return "c1_fcsr";
    default: return nullptr;
  }
}

}  // namespace mips
