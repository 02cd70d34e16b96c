// The opcode tables: templates against GNU as, the rows no MIPS level
// decodes, the binasm map at both instruction-set levels, the operation sets
// by their sizes and edges, and property words worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "bbinst.h"
#include "opcodes.h"
#include "platform/mipsinsn.h"
#include "state.h"
#include "testsupport/oracle.h"

namespace {

// GNU source for a row with every operand zero.
std::string zero_operands(const mips::Insn &in) {
  // GNU as refuses a jalr whose link and jump registers are equal: the jump
  // register is 1 there and its field is cleared before the comparison.
  if (std::string_view(in.name) == "jalr") return "jalr $0,$1";
  std::string out;
  // The argument string is walked one character at a time: operand letters turn into a zero
  // register or number, and characters not listed, such as commas and parentheses, are copied so
  // the result keeps GNU syntax.
  for (const char *a = in.args; *a; ++a) {
    switch (*a) {
      case 'd': case 's': case 't': case 'b': case 'z': case 'E': case 'G': case 'H': case 'P':
      case 'K': out += "$0"; break;
      case 'S': case 'T': case 'D': case 'R': out += "$f0"; break;
      // A MIPS branch offset counts words from the delay slot, so the target .+4 encodes as 0,
      // where a plain . would encode as -1.
      case 'p': out += ".+4"; break;
      case '<': case 'j': case 'x': case 'o': case 'a': case 'k': case 'c': out += "0"; break;
      case 'Y': case 'B': case 'q': break;
      default: out += *a; break;
    }
  }
  return std::string(in.name) + " " + out;
}

TEST(Templates, EqualGnuAsWithOperandsZero) {
  reset_assembler();
  // Rows are grouped by level so that each level takes a single assembler run, and kept in table
  // order so that line i of the listing belongs to row i.
  std::map<int, std::vector<const mips::Insn *>> by_level;
  for (size_t i = 0; i < mips::kNumInsns; ++i) {
    const mips::Insn &in = mips::kInsns[i];
    // Words of all zeros (nop, sll) objdump folds away; the explicit cases
    // below hold them.
    if (in.mop == 0 || in.isa == 0 || in.match == 0) continue;
    // The search takes the lowest level a row belongs to: one valid from MIPS II up lands in group
    // 2. It relies on the isa == 0 skip above, since a row without a level bit would give it
    // nothing to stop at.
    int level = 1;
    while (!(in.isa & mips::isa_bit(level))) ++level;
    by_level[level].push_back(&in);
  }
  int checked = 0;
  for (auto &[level, rows] : by_level) {
    // From MIPS III up the source asks for 64-bit general registers, which GNU as needs to accept
    // the doubleword operations whatever its default ABI.
    std::string body = level >= 3 ? "\t.set gp=64\n" : "";
    for (const mips::Insn *in : rows) body += "\t" + zero_operands(*in) + "\n";
    bool ok = false;
    auto lines = oracle::objdump_of("tmpl" + std::to_string(level), body, level, true, false, ok);
    ASSERT_TRUE(ok) << "the GNU cross tools must be installed (scripts/setup.sh)";
    ASSERT_GE(lines.size(), rows.size()) << "level " << level;  // padding nops follow
    // The mask clears bits 21-25, the jump register: jalr $0,$1 assembles to 0x00200009 and is
    // compared as 0x00000009.
    for (size_t i = 0; i < rows.size(); ++i, ++checked)
      EXPECT_EQ(op_template[rows[i]->mop],
                rows[i]->mop == mjalr ? lines[i].word & ~0x03e00000u : lines[i].word)
          << rows[i]->name << " at MIPS " << level << " (" << zero_operands(*rows[i]) << ")";
  }
  // This floor keeps the test from passing on nothing, should the filters above drop nearly all
  // the rows.
  EXPECT_GT(checked, 230);
}

TEST(Templates, OperationsWithoutMipsWords) {
  reset_assembler();
  // In the 0x46 and 0x47 words the operand format sits in bits 21-25: madd_e is 0x46000000 plus 2
  // << 21, and mmad_s holds 24 there. Different operations may share a word, as mld and mldc3 do.
  // The zero words of mnop and msll are held here because the comparison with GNU as skips them.
  const std::pair<unsigned, uint32_t> cases[] = {
      {madd_e, 0x46400000}, {mcvt_e_s, 0x46000022}, {mli_s, 0x46000026}, {mli_d, 0x46200026},
      {mli_e, 0x46400026},  {mmad_s, 0x47000000},   {mmad_d, 0x47200000}, {mmad_e, 0x47400000},
      {mmsb_s, 0x47000001}, {mmsb_e, 0x47400001},   {mcvt_l_w, 0x46800025}, {mcvt_e_l, 0x46a00022},
      {mcvt_w_l, 0x46a00024}, {mlsc1, 0xcc000000},  {mssc1, 0xec000000},  {mc_ngt_e, 0x4640003f},
      {mnop, 0},            {msll, 0},              {mc1, 0x46000000},    {madd_s, 0x46000000},
      {mld, 0xdc000000},    {mldc3, 0xdc000000},    {msd, 0xfc000000},    {msdc3, 0xfc000000},
      {meret, 0x42000018},  {mrfe, 0x42000010},     {mcfc3, 0x4c400000},  {mctc3, 0x4cc00000},
  };
  for (auto [op, word] : cases) EXPECT_EQ(op_template[op], word) << op;
}

TEST(Templates, OneRowPerOperationAndNoDecodingOfAssemblerOnlyRows) {
  int rows_of[kNumOps] = {};
  int undecodable = 0;
  for (size_t i = 0; i < mips::kNumInsns; ++i) {
    const mips::Insn &in = mips::kInsns[i];
    ++rows_of[in.mop];
    if (in.isa == 0) {
      ++undecodable;
      EXPECT_NE(in.mop, 0) << in.name;
    }
  }
  // Operation 0 is left out of the one-row rule; 298 and 299 are table slots that no row may
  // claim.
  for (int op = 1; op <= 297; ++op) EXPECT_EQ(rows_of[op], 1) << op;
  EXPECT_EQ(rows_of[298] + rows_of[299], 0);
  EXPECT_EQ(undecodable, 53);
  // The assembler-only words decode as what the levels make of them, never as
  // the assembler's operation.
  for (int level = 1; level <= 4; ++level) {
    // This word is madd_e's template, so a decoder that matched rows without looking at their
    // level bits could return that assembler-only row.
    const mips::Insn *in = mips::decode(0x46400000, level);
    EXPECT_TRUE(in == nullptr || in->isa != 0);
  }
}

TEST(Formats, OfTheRanges) {
  reset_assembler();
  EXPECT_EQ(opcodeformat[maddi], alui);
  EXPECT_EQ(opcodeformat[mdaddiu], alui);
  EXPECT_EQ(opcodeformat[mbnel], bene);
  EXPECT_EQ(opcodeformat[mbc3tl], bcond);
  EXPECT_EQ(opcodeformat[mbgtzl], bcond);
  EXPECT_EQ(opcodeformat[mddivu], special);
  EXPECT_EQ(opcodeformat[mjal], jump);
  EXPECT_EQ(opcodeformat[meret], coproc);
  EXPECT_EQ(opcodeformat[mctc3], coproc);
  EXPECT_EQ(opcodeformat[mssc1], loadstore);
  EXPECT_EQ(opcodeformat[mmsb_e], fpop);
  EXPECT_EQ(opcodeformat[mli_s], fpop);
  EXPECT_EQ(opcodeformat[mtnei], trapi);
  EXPECT_EQ(opcodeformat[mcache], cache);
  EXPECT_EQ(opcodeformat[mnop], alui);
  // No instruction row exists for 298, yet its slot must still hold a defined format.
  EXPECT_EQ(opcodeformat[298], alui);
}

int count(const OpSet &s) {
  int n = 0;
  // Members are counted through has(), so the sizes below also test its bit order and bounds.
  for (unsigned op = 0; op < 320; ++op) n += s.has(op);
  return n;
}
int count(const AsmSet &s) {
  int n = 0;
  // Assembler opcodes run past 320 (the map test below reads 378 and 379), hence the wider limit.
  for (unsigned op = 0; op < 384; ++op) n += s.has(op);
  return n;
}

TEST(Sets, SizesAndEdges) {
  reset_assembler();
  // Some sizes can be checked against each other: 16 always and 16 likely branches give the 32 of
  // branchops, and 2 jumps and 2 calls the 4 of jump_or_call_ops.
  const std::pair<const OpSet *, int> sizes[] = {
      {&branchops, 32}, {&br_always_ops, 16}, {&br_likely_ops, 16}, {&fp_branch_ops, 8},
      {&jump_ops, 2}, {&call_ops, 2}, {&jump_or_call_ops, 4}, {&loadops, 41}, {&storeops, 17},
      {&doubles, 8}, {&alu3ops, 40}, {&trapops, 6}, {&hilo_defs, 10}, {&hilo_uses, 2},
      {&fpops, 122}, {&any_fp_op, 142}, {&fpdouble, 32}, {&fpextended, 30}, {&fp_compare_ops, 48},
      {&fp_control_ops, 2}, {&c0_ops, 12}, {&coproc123_ops, 163}, {&c0123_moves, 22},
      {&gp_fp_moves, 12}, {&hasdelayops, 208}, {&movableops, 233}, {&mark2ops, 36},
      {&mark3ops, 56}, {&mark4ops, 6}};
  for (auto [set, n] : sizes) EXPECT_EQ(count(*set), n) << (set - &branchops);
  EXPECT_EQ(count(word_aligned_ops), 12);
  EXPECT_EQ(count(half_aligned_ops), 2);
  EXPECT_EQ(count(double_aligned_ops), 42);

  // The Part's own edge cases.
  EXPECT_TRUE(mark3ops.has(mlwu));
  EXPECT_FALSE(loadops.has(mlwu));
  EXPECT_FALSE(hasdelayops.has(mlwu));
  EXPECT_TRUE(loadops.has(mll));
  EXPECT_TRUE(mark2ops.has(mll));
  EXPECT_FALSE(hasdelayops.has(mll));
  EXPECT_FALSE(word_aligned_ops.has(zlhu) || half_aligned_ops.has(zlhu) || double_aligned_ops.has(zlhu));
  EXPECT_TRUE(half_aligned_ops.has(zlh));
  EXPECT_TRUE(half_aligned_ops.has(zsh));
  // Membership is false from 320 up, even where a word holds bits for it.
  OpSet all;
  std::memset(&all, 0xff, sizeof all);
  EXPECT_TRUE(all.has(319));
  EXPECT_FALSE(all.has(320));
  EXPECT_FALSE(all.has(65535));
  // Most significant bit first.
  EXPECT_EQ(jump_ops.w[0], 1u << (31 - 8));
  // Operation 77 falls in word 77 / 32 = 2 at position 13, which is the value 1 << 18. With
  // operation 8 in word 0 this accounts for both members counted above.
  EXPECT_EQ(jump_ops.w[2], 1u << (31 - (77 - 64)));
}

TEST(AsmMap, InstructionSetLevels) {
  reset_assembler();  // MIPS I
  EXPECT_EQ(asm2op[zld], 0);
  EXPECT_EQ(asm2asmformat[zld], 1);
  EXPECT_EQ(asm2op[zsdc2], 0);
  for (unsigned a : {ztrunc_w_s, zround_w_s, zceil_w_s, zfloor_w_s, ztruncu_w_s, zroundu_w_s,
                     zceilu_w_s, zflooru_w_s})
    EXPECT_EQ(asm2op[a], mcvt_w_s) << opcode_tab[a];
  EXPECT_EQ(asm2op[zroundu_w_d], mcvt_w_d);
  isa = 1;
  // The map depends on isa, so it has to be rebuilt after the change and before the reads below.
  build_tables();
  EXPECT_EQ(asm2op[zld], mld);
  EXPECT_EQ(asm2op[zsdc2], msdc2);
  EXPECT_EQ(asm2op[ztrunc_w_s], mtrunc_w_s);
  EXPECT_EQ(asm2op[zfloor_w_s], mfloor_w_s);
  EXPECT_EQ(asm2op[zroundu_w_d], mround_w_d);
  EXPECT_EQ(asm2op[ztruncu_w_e], mtrunc_w_e);

  // Many of these are assembler shorthands for one real instruction: bal is bgezal on $0, beqz is
  // beq against $0, and rem is div with the remainder taken from HI.
  const std::pair<unsigned, unsigned> same_everywhere[] = {
      {zbal, mbgezal}, {zbeqz, mbeq}, {zbnez, mbne}, {zrem, mdiv}, {zremu, mdivu},
      {zaddou, maddu}, {zsubou, msubu}, {zc_ole_d, mc_ole_d}, {zc_ngt_e, mc_ngt_e},
      {zslt, 0}, {zsltu, 0}, {zaddi, maddi}, {zxori, mxori}, {zdrem, mddiv}, {zmtc1_d, mmtc1},
      {zulwu, 0}, {zmad_s, mmad_s}, {zmsb_e, mmsb_e}, {z43, 0}, {378, 0}};
  for (auto [a, op] : same_everywhere) EXPECT_EQ(asm2op[a], op) << a;
  EXPECT_EQ(asm2asmformat[zaddi], 3);
  EXPECT_EQ(asm2asmformat[zulwu], 1);
  EXPECT_EQ(asm2asmformat[zmad_s], 13);
  EXPECT_EQ(asm2asmformat[zdli], 12);
  EXPECT_EQ(asm2asmformat[379], 0);
}

TEST(CallSets, ByOptimisationLevel) {
  reset_assembler();
  // optflag 1: general 2, 4-7, 28-30; floating 12-15, 20-31.
  EXPECT_EQ(gjallive.w[0], 0x2f00000eu);
  EXPECT_EQ(gjallive.w[1], 0x000f0fffu);
  EXPECT_EQ(gjaldef.w[1], 0xfffff000u);
  // Registers count from the most significant bit, so this word reads as 1-15, 24, 25 and 31, the
  // general registers a call may change.
  EXPECT_EQ(gjaldef.w[0], 0x7fff00c1u);
  // Live at a return are the result registers 2 and 3, the saved registers 16-23, and 29-31; the
  // next word adds floating 0-3 and 20-31.
  EXPECT_EQ(gjrlive.w[0], 0x3000ff07u);
  EXPECT_EQ(gjrlive.w[1], 0xf0000fffu);
  optflag = 3;
  // The sets are recomputed only by this call, so it must follow the change of optflag. The call
  // then defines fewer registers: general 3-13 and floating 12-19 drop out.
  init_j_def_live();
  EXPECT_EQ(gjaldef.w[0], 0x600300c1u);
  EXPECT_EQ(gjaldef.w[1], 0xfff00000u);
  EXPECT_EQ(knownregs[0], 0x8000000cu);
}

TEST(Mnem, PropertyWordsByHand) {
  reset_assembler();
  // bits: 0 system, 2 hazard, 3 first overwritten, 5 movable, 6-8 control
  // class, 9-11 second, 12-14 third, 15-17 first, 18-20 fourth register
  // (present 1, floating 2, written 4).
  struct Case { unsigned op; uint32_t prop; uint8_t format; };
  // For madd, 0x29228 is 0x8 (first overwritten) + 0x20 (movable) + 0x200 (second present) +
  // 0x1000 (third present) + 0x28000 (first present and written). msw has nothing in bits 15-17,
  // as a store writes no register.
  const Case cases[] = {
      {madd, 0x29228, 4},   {maddiu, 0x28228, 2}, {mlw, 0x2902c, 12}, {msw, 0x1220, 11},
      {mbeq, 0x1244, 1},    {mbltz, 0x244, 6},    {mjr, 0x2c4, 7},    {mmfhi, 0x2800c, 22},
      {mswc1, 0x1620, 10},  {mmtc1, 0x38224, 28}, {mmad_s, 0xfb624, 30},
      {mrfe, 1, 0}, {mtlbp, 1, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(mnem[c.op].prop, c.prop) << c.op;
    EXPECT_EQ(mnem[c.op].format, c.format) << c.op;
  }
  EXPECT_EQ(mnem[mnop].prop, 0u);
  EXPECT_NE(mnem[mc1].prop, 1u);
  EXPECT_NE(mnem[msyscall].prop, 1u);
}

}  // namespace
