// The encoders: the shared instruction rows built through the encoders (the
// rows' words are GNU as's, checked by the disassembler's test), hazard nops,
// the single-instruction expansions, the constant loader and the messages.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "platform/mipsinsn.h"
#include "state.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Gives an empty block with default flags. Tests call it again between cases, so flags such as
// reorderflag or isa must be set after it, not before.
void start() {
  reset_assembler();
  bbindex = 0;
  init_inst_heap();
}

// Instructions are numbered from 1 to bbindex inclusive, so the loop does not start at 0. Inserted
// nops are part of the result.
std::vector<uint32_t> words() {
  std::vector<uint32_t> w;
  for (int i = 1; i <= bbindex; ++i) w.push_back(pinstruction(i).word);
  return w;
}
std::vector<unsigned> ops() {
  std::vector<unsigned> v;
  for (int i = 1; i <= bbindex; ++i) v.push_back(pinstruction(i).opcode);
  return v;
}

// ---- The instruction rows through the encoders ----

std::string trim(const std::string &s) {
  // A text of blanks alone has no first character to find, and the npos test then returns an empty
  // string instead of calling substr out of range.
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

struct Operand {
  enum Kind { Reg, Imm, Mem, Pc } kind;
  unsigned reg = 0;    // register number (32 + n for $fn)
  int32_t value = 0;   // immediate, offset or pc delta
};

// Returns false for an empty text or a register form it does not know, which makes encode skip the
// whole row. The kind is set on success and tells which of the other fields count.
bool parse_operand(const std::string &t, Operand &o) {
  if (t.empty()) return false;
  if (t[0] == '.') {
    o.kind = Operand::Pc;
    // The text after the dot is a signed decimal byte distance, so ".+12" gives 12.
    o.value = int32_t(std::stol(t.substr(1)));
    return true;
  }
  // This test has to come before the plain number. std::stol stops at the parenthesis, so "8($29)"
  // would otherwise pass as the immediate 8.
  const size_t paren = t.find('(');
  if (paren != std::string::npos) {
    Operand base;
    // Subtracting 2 drops both parentheses: "8($29)" has six characters with the parenthesis at 1,
    // which leaves the three characters "$29". The base must itself be a register.
    if (!parse_operand(t.substr(paren + 1, t.size() - paren - 2), base) || base.kind != Operand::Reg)
      return false;
    o.kind = Operand::Mem;
    o.reg = base.reg;
    o.value = int32_t(std::stol(t.substr(0, paren), nullptr, 0));
    return true;
  }
  if (t[0] == '$') {
    o.kind = Operand::Reg;
    // "$f12" becomes 44. The digit test on the third character keeps "$fcc0" from being read as a
    // floating register.
    if (t.size() > 2 && t[1] == 'f' && isdigit(t[2])) o.reg = 32 + unsigned(std::stoul(t.substr(2)));
    else if (isdigit(t[1])) o.reg = unsigned(std::stoul(t.substr(1)));
    else return false;  // $fccN and the like: forms the assembler does not place
    return true;
  }
  o.kind = Operand::Imm;
  // Base 0 takes decimal, 0x and leading-zero octal texts. A text with no number makes std::stol
  // throw, so such a row fails the test instead of being skipped.
  o.value = int32_t(std::stol(t, nullptr, 0));
  return true;
}

// Encodes one source line through the encoder its operation's layout calls
// for; false for lines the assembler's operations do not cover.
bool encode(const std::string &source, int &layout) {
  std::istringstream in(source);
  std::string mn, rest;
  in >> mn;
  std::getline(in, rest);
  const mips::Insn *row = nullptr;
  // Rows whose mop is zero are passed over. The loop does not stop at a match, so the last row
  // with the name is used.
  for (size_t i = 0; i < mips::kNumInsns; ++i)
    if (mips::kInsns[i].mop && mn == mips::kInsns[i].name) row = &mips::kInsns[i];
  if (!row) return false;
  std::vector<Operand> o;
  std::stringstream ss(trim(rest));
  std::string t;
  while (std::getline(ss, t, ',')) {
    Operand x;
    if (!parse_operand(trim(t), x)) return false;
    o.push_back(x);
  }
  const unsigned op = row->mop;
  layout = row->layout;
  // The checked at() throws when a row has fewer operands than its layout reads, instead of using
  // memory past the vector.
  auto R = [&](size_t i) { return o.at(i).reg; };
  auto V = [&](size_t i) { return o.at(i).value; };
  // The source distance counts bytes from the branch, whereas the encoded one counts words from
  // the delay slot. ".+12" gives (12 - 4) / 4 = 2.
  auto branch = [&](size_t i) { return (V(i) - 4) / 4; };
  switch (layout) {
    case 0:
      if (op == mnop) emitnop(1);
      else emitspec(op, 0);
      return true;
    case 1:
      // Three shapes share this layout: a two-register branch, a three-operand line whose first
      // operand is not passed on, and a two-operand line. Register numbers end at 63 here, so 64
      // fills the place of an absent register.
      if (o.back().kind == Operand::Pc) emitbene(op, R(0), R(1), 0, branch(2));
      else if (o.size() == 3) emitalu3(op, 64, R(1), R(2));
      else emitalu3(op, 64, R(0), R(1));
      return true;
    case 2:
      // With two operands, as in a load of an upper immediate, register 0 goes in as the source.
      if (o.size() == 2) emitalui(op, R(0), 0, V(1));
      else emitalui(op, R(0), R(1), V(2));
      return true;
    case 3: emittrap(op, R(0), R(1), o.size() > 2 ? V(2) : 0); return true;
    case 4: emitalu3(op, R(0), R(1), R(2)); return true;
    case 5:
      // A line with a single register gets 31, the usual return address register, as the second
      // argument. With two registers the source order is swapped for the call.
      if (o.size() == 1) emitreg2(op, R(0), 31);
      else emitreg2(op, R(1), R(0));
      return true;
    case 6:
      // The layout alone does not settle the operand order, so the operation's format decides.
      // Cache lines carry their number first and a memory operand second.
      if (opcodeformat[op] == cache) emitcache(op, o[1].reg, o[1].value, V(0));
      else if (opcodeformat[op] == trapi) emittrapi(op, R(0), V(1));
      else emitbcond(op, R(0), 0, branch(1));
      return true;
    case 7: emitreg2(op, R(0), 64); return true;
    case 9: emitalu3(op, R(0), R(1), R(2)); return true;
    case 10: case 11: case 12: case 13: emitloadstore(op, R(0), o[1].value, o[1].reg); return true;
    case 14: emitfpop(op, R(0), R(1), R(2)); return true;
    case 15: emitfpop(op, R(0), R(1), 64); return true;
    case 16:
      if (o.size() != 2) return false;
      emitfpop(op, 64, R(0), R(1));
      return true;
    // A dsll32 row with amount 8 goes in as mdsll with 40, so it also checks that the encoder
    // chooses the operation.
    case 17:
      // The 32-bit-and-up doubleword shifts are what dsll and friends become.
      if (op == mdsll32 || op == mdsrl32 || op == mdsra32)
        emitshift(op == mdsll32 ? mdsll : op == mdsrl32 ? mdsrl : mdsra, R(0), R(1), V(2) + 32);
      else
        emitshift(op, R(0), R(1), V(2));
      return true;
    case 18: case 19: case 28: case 29: emitmvcoproc(op, R(0), R(1)); return true;
    case 22: emitreg2(op, R(0), 64); return true;
    case 23:
      if (o.size() != 1) return false;
      emitbcond(op, 64, 0, branch(0));
      return true;
    case 24: emitjump(op, 0, V(0)); return true;
    // Two codes are packed into one value with the second shifted up by ten bits: 1 and 2 give 1 +
    // 2048 = 2049.
    case 25: emitspec(op, o.empty() ? 0 : o.size() == 1 ? V(0) : V(0) | V(1) << 10); return true;
    default: return false;
  }
}

TEST(Encoders, InstructionRowsEqualGnuWords) {
  std::ifstream in(INSN_ROWS);
  ASSERT_TRUE(in) << INSN_ROWS;
  std::string line;
  std::set<int> layouts;
  int encoded = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A row holds the source, the word in hexadecimal and possibly more, split by bars. Without a
    // second bar, substr simply runs to the end of the line.
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    const std::string source = trim(line.substr(0, a));
    const uint32_t want = uint32_t(std::stoul(trim(line.substr(a + 1, b - a - 1)), nullptr, 16));
    // The state is rebuilt for each row. Reordering is off so that no nop joins the instruction
    // and bbindex stays 1, and isa is set before the tables are built.
    start();
    reorderflag = false;
    isa = 3;
    build_tables();
    int layout = -1;
    if (!encode(source, layout)) continue;
    ASSERT_EQ(bbindex, 1) << source;
    EXPECT_EQ(pinstruction(1).word, want) << source << " (layout " << layout << ")";
    EXPECT_EQ(severity, kNoSeverity) << source;
    layouts.insert(layout);
    ++encoded;
  }
  // Rows that encode rejects are skipped silently. This count and the layout check below keep the
  // test from passing when few or no rows are encoded.
  EXPECT_GE(encoded, 60);
  // Every layout an operation with a MIPS word uses.
  for (int l : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 28, 29})
    EXPECT_TRUE(layouts.count(l)) << "no row of layout " << l;
}

// ---- Hazard nops ----

TEST(Encoders, LoadNopOnlyWithReorderingAndAReadOfTheLoadedRegister) {
  start();
  reorderflag = false;
  // The same load and reading addu come twice, first without reordering and then with it. The
  // loaded register 4 changes operand place between them, and the third case does not read it.
  emitloadstore(mlw, 4, 0, 29);
  emitalu3(maddu, 2, 4, 5);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mlw, maddu}));
  start();
  emitloadstore(mlw, 4, 0, 29);
  emitalu3(maddu, 2, 5, 4);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mlw, mnop, maddu}));
  EXPECT_EQ(nopinserted, 1);
  start();
  emitloadstore(mlw, 4, 0, 29);
  emitalu3(maddu, 2, 5, 6);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mlw, maddu}));
}

TEST(Encoders, FloatingPointRules) {
  start();
  // The two operations share no register, yet two nops part them, so this gap does not depend on
  // the operands.
  emitfpop(madd_s, 32, 34, 36);
  emitfpop(mmul_s, 38, 40, 42);
  EXPECT_EQ(ops(), (std::vector<unsigned>{madd_s, mnop, mnop, mmul_s}));
  // A floating load feeding the operation: one nop; one it does not feed: none.
  start();
  emitloadstore(mlwc1, 36, 0, 29);
  emitfpop(madd_s, 32, 34, 36);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mlwc1, mnop, madd_s}));
  start();
  emitloadstore(mlwc1, 44, 0, 29);
  emitfpop(madd_s, 32, 34, 36);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mlwc1, madd_s}));
  // An operation two back still costs one nop.
  start();
  emitfpop(madd_s, 32, 34, 36);
  emitalu3(maddu, 2, 3, 4);
  emitfpop(mmul_s, 38, 40, 42);
  EXPECT_EQ(ops(), (std::vector<unsigned>{madd_s, maddu, mnop, mmul_s}));
}

TEST(Encoders, BranchAfterLoadAndCompare) {
  start();
  emitloadstore(mlw, 4, 0, 29);
  emitbcond(mbltz, 4, 0, 3);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mlw, mnop, mbltz}));
  start();
  // Writing control register 31, which holds the condition that bc1t tests, costs three nops. A
  // loaded register read by a branch costs one.
  emitmvcoproc(mctc1, 2, 31);
  emitbcond(mbc1t, 31, 0, 2);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mctc1, mnop, mnop, mnop, mbc1t}));
}

// ---- Single-instruction expansions ----

TEST(Encoders, DoublewordShiftsFromThirtyTwo) {
  start();
  isa = 2;
  build_tables();
  // From 32 up, the operation changes and 32 comes off the amount: 40 becomes 8 and 63 becomes 31.
  // An amount of 31 is the largest that stays as it is.
  emitshift(mdsll, 2, 3, 40);
  emitshift(mdsll, 2, 3, 31);
  emitshift(mdsra, 2, 3, 63);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mdsll32, mdsll, mdsra32}));
  // dsll32 $2,$3,8 = 0x0003123c; dsll $2,$3,31 = 0x000317f8; dsra32 $2,$3,31 = 0x000317ff
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x0003123c, 0x000317f8, 0x000317ff}));
}

TEST(Encoders, R6000UnsignedLoads) {
  start();
  isa = 1;
  r6000_lhu_flag = true;
  // The halfword is loaded with its sign extended, and andi then clears the upper half. The nop is
  // needed because andi reads the register just loaded.
  emitloadstore(mlhu, 5, 6, 29);
  EXPECT_EQ(ops(), (std::vector<unsigned>{mlh, mnop, mandi}));
  // lh $5,6($29) = 0x87a50006; andi $5,$5,0xffff = 0x30a5ffff
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x87a50006, 0, 0x30a5ffff}));
  EXPECT_EQ(pinstruction(3).symbol, kLhuWorkaroundMark);
  EXPECT_EQ(severity, kNoSeverity);
  // This start also puts isa back, so the flag no longer suits the processor. An error is
  // reported, but the plain lhu is still placed.
  start();
  r6000_lhu_flag = true;
  currentline = 4;
  CaptureStderr();
  emitloadstore(mlhu, 5, 6, 29);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 4: LHU option set with non mips2 processor\n");
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x97a50006}));
}

TEST(Encoders, DelayLoopUnderF3) {
  start();
  fp_hack_flag = 3;
  // The branch offset of -1 leads back to the bne itself, so the loop is the bne and its delay
  // slot. With 33 in $1, the bne runs 34 times, the last time on zero, and the decrement runs
  // after each.
  emitfpop(mdiv_d, 32, 34, 36);
  // (66 + 1) div 2 = 33: addiu $1,$0,33; bne $1,$0,-1; addiu $1,$1,-1
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x46241003, 0x24010021, 0x1420ffff, 0x2421ffff}));
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(pinstruction(i).op_movable) << i;
  // The two marks differ: op_movable is false for all four instructions, while movable is false
  // for the branch and true for the divide.
  EXPECT_FALSE(pinstruction(2).movable);
  EXPECT_TRUE(pinstruction(1).movable);
  EXPECT_EQ(non_reorg_flag, 16384);
  EXPECT_EQ(fp_spin_count(mround_w_s), 12);
  EXPECT_EQ(fp_spin_count(mmad_d), 14);
}

TEST(Encoders, DoubledCfc1) {
  start();
  // With newreorg off the read is placed twice, and the first copy may not be moved away from the
  // second.
  newreorg = false;
  emitmvcoproc(mcfc1, 2, 31);
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x4442f800, 0x4442f800}));
  EXPECT_FALSE(pinstruction(1).op_movable);
  start();
  emitmvcoproc(mcfc1, 2, 31);  // the list scheduler takes care of it
  EXPECT_EQ(bbindex, 1);
}

// ---- Constant loads ----

std::vector<uint32_t> load_words(int32_t v, bool spaddu) {
  // sp_addu has to be set after start, which resets the state. The target is always $8, so the
  // expected words differ only in operation and immediate.
  start();
  sp_addu = spaddu;
  loadimmed(v, 8);
  return words();
}

TEST(Encoders, LoadImmediate) {
  // Words as GNU as encodes addiu/ori/lui on $8.
  EXPECT_EQ(load_words(32760, false), (std::vector<uint32_t>{0x24087ff8}));
  // With sp_addu set, addiu is avoided even where the value fits it, and ori gives the same result
  // for 32760.
  EXPECT_EQ(load_words(32760, true), (std::vector<uint32_t>{0x34087ff8}));
  EXPECT_EQ(load_words(-32760, false), (std::vector<uint32_t>{0x24088008}));
  // ori does not extend the sign, so the upper half has to come from lui: 0xffff0000 with 0x8008
  // makes 0xffff8008, which is -32760.
  EXPECT_EQ(load_words(-32760, true), (std::vector<uint32_t>{0x3c08ffff, 0x35088008}));
  EXPECT_EQ(load_words(65530, false), (std::vector<uint32_t>{0x3408fffa}));
  EXPECT_EQ(load_words(65530, true), (std::vector<uint32_t>{0x3c080000, 0x3508fffa}));
  // The low half is zero, so lui alone is enough. One more, 65537, needs the ori as well.
  EXPECT_EQ(load_words(65536, false), (std::vector<uint32_t>{0x3c080001}));
  EXPECT_EQ(load_words(65537, false), (std::vector<uint32_t>{0x3c080001, 0x35080001}));
  EXPECT_TRUE(gprmask & (1u << 8));
}

TEST(Encoders, RepeatedConstantPlacedOnce) {
  start();
  loadimmed(0x12345678, 8);
  // The register already holds the value, so nothing is placed. The 2 below counts the lui and ori
  // of the first load.
  loadimmed(0x12345678, 8);
  EXPECT_EQ(bbindex, 2);
  EXPECT_EQ(opts.count[kConstOpts], 1);
  // Another register gets it by a move from the one that holds it.
  loadimmed(0x12345678, 9);
  EXPECT_EQ(words().back(), 0x01004821u);  // addu $9,$8,$0
  // Without reordering every load is placed.
  start();
  reorderflag = false;
  loadimmed(7, 8);
  loadimmed(7, 8);
  EXPECT_EQ(bbindex, 2);
  // A write to the register forgets its constant.
  start();
  loadimmed(7, 8);
  emitalu3(maddu, 8, 9, 10);
  loadimmed(7, 8);
  EXPECT_EQ(bbindex, 3);
}

// ---- Messages ----

TEST(Encoders, JumpAddressErrors) {
  start();
  currentline = 9;
  CaptureStderr();
  // This address is both past 28 bits and not a multiple of 4, but only the range is reported. The
  // next call has an address in range that is misaligned.
  emitjump(mj, 0, 0x10000002);
  EXPECT_EQ(GetCapturedStderr(),
            "ostrel: Error: , line 9: byte address of jump target must fit in 28 bits\n");
  CaptureStderr();
  emitjump(mj, 0, 0x0000002);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 9: jump target is not word-aligned\n");
  // A reported error does not drop the jump, so both are in the block.
  EXPECT_EQ(bbindex, 2);
  EXPECT_FALSE(last_bb.after_call);
  // Only the call form marks the block. The byte address 0x40 is stored as the word number 0x10.
  emitjump(mjal, 0, 0x40);
  EXPECT_TRUE(last_bb.after_call);
  EXPECT_EQ(words().back(), 0x0c000010u);
}

TEST(Encoders, AssertionsStillPlaceTheInstruction) {
  start();
  // The beq reads $2, which the lw before it loads, so reordering could add a nop and upset the
  // count of 4.
  reorderflag = false;
  currentline = 3;
  CaptureStderr();
  // Each call breaks one condition: 40000 is above 32767, addiu is no three-register operation,
  // 0x8000 is one past the largest offset, and the branch gets two nonzero values where the row
  // branches pass 0 first.
  emitalui(maddiu, 2, 0, 40000);
  emitalu3(maddiu, 2, 3, 4);
  emitloadstore(mlw, 2, 0x8000, 29);
  emitbene(mbeq, 1, 2, 5, 4);
  EXPECT_EQ(GetCapturedStderr(),
            "ostrel: Internal: , line 3: ostrelemit, line 262: \n"
            "(fimmed <= 32767) and (fimmed >= -32768)\n"
            "ostrel: Internal: , line 3: ostrelemit, line 196: \nfop in alu3ops\n"
            "ostrel: Internal: , line 3: ostrelemit, line 774: \n"
            "(fimmed >= hexFFFF8000) and (fimmed <= hex00007FFF)\n"
            "ostrel: Internal: , line 3: ostrelemit, line 617: \nfimmed = 0\n");
  EXPECT_EQ(bbindex, 4);
  EXPECT_EQ(severity, kInternal);
}

TEST(Encoders, CoprocessorZeroWhileReordering) {
  start();
  CaptureStderr();
  emitspec(mtlbwi, 0);
  // Four calls give three messages, since the mc1 operation is accepted while reordering.
  emitcoproc(mc0, 1);
  emitcoproc(mc1, 1);
  emitmvcoproc(mmtc0, 4, 12);
  EXPECT_EQ(GetCapturedStderr(),
            "ostrel: Error: , line 0: C0 opcode must be inside .set noreorder section\n"
            "ostrel: Error: , line 0: C0 opcode must be inside .set noreorder section\n"
            "ostrel: Error: , line 0: C0 opcode must be inside .set noreorder section\n");
  start();
  reorderflag = false;
  CaptureStderr();
  emitspec(mtlbwi, 0);
  emitcache(mcache, 4, 0, 0x14);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x42000002, 0xbc940000}));
}

}  // namespace
