// The classic reorganizer on blocks built through the encoders: delay slots
// filled from above and below, the nops the pipeline needs, the local
// rewrites, no-reorder mode, and the branch optimisation over the written
// text.  Expected words come from GNU as on hand-worked sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bbinst.h"
#include "blocks.h"
#include "branchopt.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "platform/rt.h"
#include "regsets.h"
#include "reorg.h"
#include "state.h"
#include "symbols.h"
#include "testsupport/oracle.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

void start(bool reorder_mode = true) {
  reset_assembler();
  reorderflag = reorder_mode;
  newreorg = false;
  init_inst_heap();
  bbindex = 0;
}

// The driver's end of a block: in reorder mode a trailing load gets its
// delay placeholder.
void end_block() {
  if (bbindex > 0 && reorderflag) {
    const bb_inst &r = pinstruction(bbindex);
    const bool prev_ok = bbindex == 1 || (!pinstruction(bbindex - 1).is_pseudo() &&
                                           !is_branch_or_jump(pinstruction(bbindex - 1).opcode));
    if (loadops.has(r.opcode) && prev_ok) emitnop(1);
  }
  bbindex = 0;
  init_inst_heap();
}

// A branch or jump ends its block; in reorder mode its delay slot is a
// placeholder.
void slot_and_end() {
  if (reorderflag) emitnop(1);
  end_block();
}

void label(int32_t n) { fill_pseudo(24, n, 0, 0, nullptr, nullptr); }

std::vector<uint32_t> text_words() {
  std::vector<uint32_t> w;
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) w.push_back(target_codec().r32(memory[0].bytes + at));
  return w;
}

// GNU as's words for the instructions of `body`, one instruction a line;
// objdump runs with -z so that runs of nops are listed one by one.
std::vector<uint32_t> gnu_words(const std::string &body, int isa_level = 1) {
  static int n = 0;
  const std::string base = "reorg" + std::to_string(n++);
  {
    std::ofstream s(base + ".s");
    s << "\t.set noreorder\n\t.set noat\n\t.set nomacro\n\t.text\n" << body;
  }
  int st = 0;
  const std::string err = oracle::run("mips-linux-gnu-as -march=mips" + std::to_string(isa_level) +
                                          " -mabi=32 -o " + base + ".o " + base + ".s 2>&1", &st);
  EXPECT_EQ(st, 0) << "the GNU cross tools must be installed (scripts/setup.sh): " << err;
  const auto lines =
      oracle::parse_objdump(oracle::run("mips-linux-gnu-objdump -d -z -M gpr-names=numeric " + base + ".o"));
  std::vector<uint32_t> w;
  for (const auto &l : lines) w.push_back(l.word);
  // The section is padded to a multiple of 16 bytes.
  const size_t count = size_t(std::count(body.begin(), body.end(), '\n'));
  EXPECT_GE(w.size(), count);
  if (w.size() > count) w.resize(count);
  return w;
}

void expect_text(const std::string &body, int isa_level = 1) {
  EXPECT_EQ(text_words(), gnu_words(body, isa_level)) << body;
  EXPECT_EQ(fixup_count, 0);
}

// ---- Delay slots ----

TEST(Reorganize, BranchSlotFilledFromAbove) {
  start();
  const int32_t L = enterlabel(-1);
  emitalui(maddiu, 9, 9, 1);
  emitbene(mbeq, 4, 0, L, 0);
  slot_and_end();
  label(-1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  expect_text("beq $4,$0,L\n addiu $9,$9,1\nL: jr $31\n nop\n");
  EXPECT_EQ(severity, kNoSeverity);
}

TEST(Reorganize, InstructionWritingTheBranchRegisterStays) {
  start();
  const int32_t L = enterlabel(-1);
  emitalui(maddiu, 4, 4, 1);
  emitbene(mbeq, 4, 0, L, 0);
  slot_and_end();
  label(-1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  expect_text(" addiu $4,$4,1\n beq $4,$0,L\n nop\nL: jr $31\n nop\n");
}

TEST(Reorganize, CandidatesLieAtMostFifteenAbove) {
  for (int m : {13, 14}) {
    start();
    const int32_t L = enterlabel(-1);
    emitalui(maddiu, 9, 9, 1);
    for (int k = 0; k < m; ++k) emitalu3(maddu, 4, 4, 4);
    emitbene(mbeq, 4, 0, L, 0);
    slot_and_end();
    label(-1);
    emitreg2(mjr, 31, 64);
    slot_and_end();
    traverse_bb();
    std::string src;
    if (m == 14) src += " addiu $9,$9,1\n";
    for (int k = 0; k < m; ++k) src += " addu $4,$4,$4\n";
    src += " beq $4,$0,L\n";
    src += m == 13 ? " addiu $9,$9,1\n" : " nop\n";
    src += "L: jr $31\n nop\n";
    expect_text(src);
  }
}

TEST(Reorganize, LoadSlotFilledFromAbove) {
  start();
  emitalu3(maddu, 11, 12, 13);
  emitloadstore(mlw, 8, 0, 4);
  emitalui(maddiu, 9, 8, 1);  // the encoder puts a placeholder before it
  end_block();
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  expect_text(" lw $8,0($4)\n addu $11,$12,$13\n addiu $9,$8,1\n jr $31\n nop\n");
}

TEST(Reorganize, LoadSlotFilledFromBelow) {
  start();
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 9, 8, 10);
  emitalu3(maddu, 11, 12, 13);
  end_block();
  traverse_bb();
  expect_text(" lw $8,0($4)\n addu $11,$12,$13\n addu $9,$8,$10\n");
}

TEST(Reorganize, CandidatesLieAtMostFifteenBelow) {
  for (int m : {14, 15}) {
    start();
    emitloadstore(mlw, 8, 0, 4);
    emitalu3(maddu, 9, 8, 10);  // the encoder puts the load's placeholder before it
    for (int k = 1; k < m; ++k) emitalu3(maddu, 9, 9, 8);
    emitalu3(maddu, 11, 12, 13);
    end_block();
    traverse_bb();
    std::string src = " lw $8,0($4)\n";
    src += m == 14 ? " addu $11,$12,$13\n" : " nop\n";
    src += " addu $9,$8,$10\n";
    for (int k = 1; k < m; ++k) src += " addu $9,$9,$8\n";
    if (m == 15) src += " addu $11,$12,$13\n";
    expect_text(src);
  }
}

TEST(Reorganize, NothingMovesAboveAProcedureEntry) {
  start();
  const int32_t f = entersym(1, "f");
  sym(f).kind = 'T';
  fill_pseudo(1, 1, 0, 0, nullptr, nullptr);   // .ent f
  fill_pseudo(24, 1, 0, 0, nullptr, nullptr);  // f:
  emitalu3(maddu, 2, 3, 4);
  emitalu3(mmult, 0, 4, 5);
  reorderinstr();
  EXPECT_TRUE(pinstruction(1).is_pseudo());
  EXPECT_EQ(pinstruction(1).pseudo_kind(), 1);
  EXPECT_EQ(pinstruction(3).opcode, maddu);
  EXPECT_EQ(pinstruction(4).opcode, mmult);
  (void)f;
}

TEST(Reorganize, LoadUseGetsOneNopUnrelatedNone) {
  start();
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 9, 8, 10);
  end_block();
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 9, 11, 10);
  end_block();
  traverse_bb();
  expect_text(" lw $8,0($4)\n nop\n addu $9,$8,$10\n lw $8,0($4)\n addu $9,$11,$10\n");
}

TEST(Reorganize, TrailingLoadAndCallSlotGetNops) {
  start();
  const int32_t L = enterlabel(-1);
  emitjump(mjal, L, 0);
  slot_and_end();
  emitloadstore(mlw, 2, 4, 29);
  end_block();
  label(-1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  const std::vector<uint32_t> w = text_words();
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0], 0x0c000000u);  // jal without its relocation
  EXPECT_EQ(w[1], 0u);
  EXPECT_EQ(w[2], 0x8fa20004u);
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(w[4], 0x03e00008u);
  EXPECT_EQ(w[5], 0u);
  EXPECT_EQ(nopsremaining, 3);
}

// ---- No-reorder mode ----

TEST(NoReorder, BlockWrittenAsItStandsWithWarnings) {
  start(false);
  currentline = 7;
  const int32_t L = enterlabel(-1);
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 9, 8, 10);
  emitjump(mjal, L, 0);
  end_block();
  emitbene(mbeq, 4, 0, L, 0);
  end_block();
  emitalu3(maddu, 2, 3, 4);
  label(-1);
  emitreg2(mjr, 31, 64);
  end_block();
  CaptureStderr();
  traverse_bb();
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("ostrel: Warning: , line 7: nop required\n"), std::string::npos) << err;
  EXPECT_NE(err.find("nop required before"), std::string::npos) << err;
  const std::vector<uint32_t> w = text_words();
  ASSERT_EQ(w.size(), 6u);  // nothing added
  EXPECT_EQ(w[0], 0x8c880000u);
  EXPECT_EQ(w[1], 0x010a4821u);
}

// ---- HI/LO, coprocessor and floating-point nops ----

TEST(Reorganize, MultAfterMfhi) {
  start();
  emitreg2(mmfhi, 8, 64);
  emitalu3(mmult, 0, 4, 5);
  end_block();
  emitreg2(mmfhi, 8, 64);
  emitalu3(maddu, 9, 10, 11);
  emitalu3(mmult, 0, 4, 5);
  end_block();
  traverse_bb();
  expect_text(" mfhi $8\n nop\n nop\n mult $4,$5\n mfhi $8\n addu $9,$10,$11\n nop\n mult $4,$5\n");
}

TEST(Reorganize, RealDelaysAfterDivide) {
  start();
  realdelays = true;
  opts.on[kSwapping] = false;  // the first addu would move above the divide
  emitalu3(mdiv, 0, 4, 5);
  emitalu3(maddu, 9, 10, 11);
  emitalu3(maddu, 12, 10, 11);
  emitalu3(maddu, 13, 10, 11);
  emitreg2(mmflo, 8, 64);
  end_block();
  traverse_bb();
  const std::vector<uint32_t> w = text_words();
  ASSERT_GE(w.size(), 34u);
  for (size_t k = 4; k < 33; ++k) EXPECT_EQ(w[k], 0u) << k;
  EXPECT_EQ(w[33], 0x00004012u);  // mflo $8 after 32 - 3 nops
  EXPECT_EQ(w[3], 0x014b6821u);
}

TEST(Reorganize, ThreeNopsBetweenCtc1AndBc1t) {
  start();
  const int32_t L = enterlabel(-1);
  emitmvcoproc(mctc1, 8, 31);
  emitbcond(mbc1t, 64, L, 0);
  slot_and_end();
  label(-1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  expect_text(" ctc1 $8,$31\n nop\n nop\n nop\n bc1t L\n nop\nL: jr $31\n nop\n");
}

TEST(Reorganize, FpOperationAlignedUnderF3) {
  start();
  fp_hack_flag = 3;
  emitalu3(maddu, 9, 10, 11);
  emitalu3(maddu, 12, 10, 11);
  emitfpop(madd_s, 32, 34, 36);
  end_block();
  traverse_bb();
  const std::vector<uint32_t> w = text_words();
  ASSERT_GE(w.size(), 5u);
  EXPECT_EQ(w[2], 0u);
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(w[4], gnu_words(" add.s $f0,$f2,$f4\n")[0]);
}

// ---- Rewrites ----

TEST(Rewrites, AutoincLoad) {
  struct Case {
    int32_t inc, disp;
    bool on;
    const char *expected;
  } cases[] = {
      {4, 8, true, " addu $11,$12,$13\n lw $8,12($4)\n addiu $4,$4,4\n"},
      {-8, 8, true, " addu $11,$12,$13\n lw $8,0($4)\n addiu $4,$4,-8\n"},
      {32760, 100, true, " addiu $4,$4,32760\n addu $11,$12,$13\n lw $8,100($4)\n nop\n"},
      {4, 8, false, " addiu $4,$4,4\n addu $11,$12,$13\n lw $8,8($4)\n nop\n"},
  };
  for (const Case &c : cases) {
    start();
    opts.on[kSwapping] = false;
    opts.on[kAutoincLoad] = c.on;
    emitalui(maddiu, 4, 4, c.inc);
    emitalu3(maddu, 11, 12, 13);
    emitloadstore(mlw, 8, c.disp, 4);
    end_block();
    traverse_bb();
    expect_text(c.expected);
    EXPECT_EQ(opts.count[kAutoincLoad], c.expected[2] == 'd' && c.on && c.inc != 32760 ? 1 : 0);
  }
}

TEST(Rewrites, AutoincBranch) {
  for (bool same : {false, true}) {
    start();
    const int32_t L = enterlabel(-1);
    emitalu3(maddu, 8, 5, 0);
    emitbene(mbeq, 8, same ? 8 : 10, L, 0);
    slot_and_end();
    label(-1);
    emitreg2(mjr, 31, 64);
    slot_and_end();
    traverse_bb();
    expect_text(same ? " addu $8,$5,$0\n beq $8,$8,L\n nop\nL: jr $31\n nop\n"
                     : " beq $5,$10,L\n addu $8,$5,$0\nL: jr $31\n nop\n");
    EXPECT_EQ(opts.count[kAutoincB], same ? 0 : 1);
  }
}

TEST(Rewrites, AtCompressionOnlyAtDebugLevelZero) {
  for (int g : {0, 1}) {
    start();
    debugflag = g;
    const int32_t L = enterlabel(-1);
    emitbene(mbeq, 4, 0, L, 0);
    slot_and_end();
    emitalui(mlui, 1, 0, 0x1000);
    emitalu3(maddu, 2, 1, 3);
    end_block();
    label(-1);
    emitreg2(mjr, 31, 64);
    slot_and_end();
    traverse_bb();
    expect_text(g == 0 ? " beq $4,$0,L\n lui $1,0x1000\n addu $2,$1,$3\nL: jr $31\n nop\n"
                       : " beq $4,$0,L\n nop\n lui $1,0x1000\n addu $2,$1,$3\nL: jr $31\n nop\n");
    EXPECT_EQ(opts.count[kAtCompression], g == 0 ? 1 : 0);
  }
}

TEST(Rewrites, NoCompressionOfARegisterStillLoading) {
  start();
  emitloadstore(mlw, 8, 0, 4);
  end_block();
  emitalui(mlui, 1, 8, 0);  // reads the loaded register
  emitalu3(maddu, 2, 1, 3);
  end_block();
  traverse_bb();
  const std::vector<uint32_t> w = text_words();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[1], 0u);
}

TEST(Reorganize, WordsLandOnWordBoundariesAfterOddData) {
  start();
  fill_ascii_pseudo("abc", 3, false);
  emitalu3(maddu, 2, 3, 4);
  end_block();
  traverse_bb();
  ASSERT_EQ(seg_ic[0], 8);
  EXPECT_EQ(text_words()[1], 0x00641021u);
}

// ---- Branch optimisation ----

struct BranchCase {
  int isa_level;
  bool live_at_fall;
  bool load_target;
  bool unconditional;
  const char *expected;
};

void build_branch_program(const BranchCase &c, bool little = false) {
  start();
  if (little) {
    bigendian = false;
    sexchange = true;
    set_target_order();
  }
  opts.on[kSwapping] = false;
  isa = uint8_t(c.isa_level - 1);
  const int32_t L = enterlabel(-1);
  if (c.unconditional) emitbene(mbeq, 0, 0, L, 0);
  else emitbene(mbeq, 4, 0, L, 0);
  slot_and_end();
  if (c.live_at_fall) emitalu3(maddu, 2, 8, 0);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  label(-1);
  if (c.load_target) emitloadstore(mlw, 8, 0, 4);
  else emitalui(maddiu, 8, 8, 1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  branchreorder();
}

TEST(BranchOpt, TargetFirstInstructionIntoTheSlot) {
  const BranchCase cases[] = {
      {1, false, false, false,
       " beq $4,$0,L1\n addiu $8,$8,1\n jr $31\n nop\nL: addiu $8,$8,1\nL1: jr $31\n nop\n"},
      {1, true, false, false,
       " beq $4,$0,L\n nop\n addu $2,$8,$0\n jr $31\n nop\nL: addiu $8,$8,1\n jr $31\n nop\n"},
      {2, true, false, false,
       " beql $4,$0,L1\n addiu $8,$8,1\n addu $2,$8,$0\n jr $31\n nop\nL: addiu $8,$8,1\nL1: jr $31\n nop\n"},
      {1, false, true, true,
       " beq $0,$0,L1\n lw $8,0($4)\n jr $31\n nop\nL: lw $8,0($4)\nL1: jr $31\n nop\n"},
      {1, false, true, false,
       " beq $4,$0,L\n nop\n jr $31\n nop\nL: lw $8,0($4)\n jr $31\n nop\n"},
  };
  for (const BranchCase &c : cases) {
    build_branch_program(c);
    expect_text(c.expected, c.isa_level);
  }
}

// A target starting with mfhi, a fall-through starting with mult: under
// MIPS I a conditional branch's slot runs on both paths, and mult would come
// right after the mfhi on the fall-through, so the slot keeps its nop; a
// branch-likely (MIPS II) runs its slot on the taken path only.
TEST(BranchOpt, ReadOfHiNotCopiedBeforeAMultiply) {
  for (int level : {1, 2}) {
    start();
    opts.on[kSwapping] = false;
    isa = uint8_t(level - 1);
    const int32_t L = enterlabel(-1);
    emitbene(mbeq, 4, 0, L, 0);
    slot_and_end();
    emitalu3(mmult, 0, 5, 6);
    emitreg2(mjr, 31, 64);
    slot_and_end();
    label(-1);
    emitreg2(mmfhi, 9, 64);
    emitreg2(mjr, 31, 64);
    slot_and_end();
    traverse_bb();
    branchreorder();
    // The nop before the return spaces the mfhi from a multiply after it.
    expect_text(level == 1 ? " beq $4,$0,L\n nop\n mult $5,$6\n jr $31\n nop\nL: mfhi $9\n nop\n jr $31\n nop\n"
                           : " beql $4,$0,L1\n mfhi $9\n mult $5,$6\n jr $31\n nop\nL: mfhi $9\nL1: nop\n jr $31\n"
                             " nop\n",
                level);
  }
}

TEST(BranchOpt, LittleEndianText) {
  build_branch_program({1, false, false, false, ""}, true);
  expect_text(" beq $4,$0,L1\n addiu $8,$8,1\n jr $31\n nop\nL: addiu $8,$8,1\nL1: jr $31\n nop\n");
  EXPECT_EQ(memory[0].bytes[0], 0x04);  // the displacement, low byte first
}

TEST(BranchOpt, StatisticsLines) {
  start();
  listingflag = true;
  total_slots = 8;
  reorg_slots_filled = 6;
  CaptureStdout();
  branchreorder();
  rt::flush(rt::output());
  EXPECT_EQ(GetCapturedStdout(),
            "Reorganization filled 75% of 8 branch delay slot(s)\n"
            "Branch optimization filled 0% of 8 branch delay slot(s)\n");
  start();
  listingflag = true;
  CaptureStdout();
  branchreorder();
  rt::flush(rt::output());
  EXPECT_EQ(GetCapturedStdout(),
            "Reorganization filled 0% of 0 branch delay slot(s)\n"
            "Branch optimization filled 0% of 0 branch delay slot(s)\n");
}

TEST(BranchOpt, SlotsCountedAsTheBlocksAreWritten) {
  BranchCase c{1, false, false, false, ""};
  build_branch_program(c);
  EXPECT_EQ(total_slots, 1);
  EXPECT_EQ(reorg_slots_filled, 0);
  EXPECT_EQ(percentage(1), 100);
}

// ---- Places a branch keeps ----

// A skip by count (a macro's own branch, without a label): its slot and the
// word it skips stay where they are although both could move, and neither
// goes to the top of the block nor into the block's closing slot.
TEST(KeptPlaces, SkipByCountKeepsItsWords) {
  start();
  const int32_t L = enterlabel(-1);
  emitbcond(mbgez, 4, 0, 2);
  emitalui(mandi, 8, 4, 7);
  emitalui(maddiu, 8, 8, -8);
  emitbene(mbeq, 5, 0, L, 0);
  slot_and_end();
  label(-1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  expect_text(" bgez $4,1f\n andi $8,$4,7\n addiu $8,$8,-8\n1: beq $5,$0,L\n nop\nL: jr $31\n nop\n");
  EXPECT_EQ(severity, kNoSeverity);
}

// A loop on itself by count: its slot (the decrement) is the one word that
// could fill the closing slot, and stays.
TEST(KeptPlaces, LoopOnItselfKeepsItsSlot) {
  start();
  const int32_t L = enterlabel(-1);
  emitalui(maddiu, 9, 0, 5);
  emitbene(mbne, 9, 0, 0, -1);
  emitalui(maddiu, 9, 9, -1);
  emitalu3(maddu, 5, 11, 12);
  emitbene(mbeq, 5, 0, L, 0);
  slot_and_end();
  label(-1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  expect_text(" addiu $9,$0,5\n1: bne $9,$0,1b\n addiu $9,$9,-1\n addu $5,$11,$12\n beq $5,$0,L\n nop\n"
              "L: jr $31\n nop\n");
}

// The previous block starts with a label, so its first instruction is its
// second record: an instruction that must keep its place and stands second
// in the next block is not taken for that one and moved to the top.
TEST(KeptPlaces, FirstRecordOfThePreviousBlockExemptsNothingHere) {
  start();
  const int32_t L = enterlabel(-1);
  enterlabel(-2);
  label(-2);
  emitbene(mbeq, 4, 0, L, 0);
  slot_and_end();
  emitalu3(mmult, 0, 4, 5);
  emitalui(maddiu, 8, 8, 1);
  mark_unmovable(bbindex, bbindex);
  emitalu3(maddu, 10, 11, 12);
  end_block();
  label(-1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  expect_text(" beq $4,$0,L\n nop\n mult $4,$5\n addiu $8,$8,1\n addu $10,$11,$12\nL: jr $31\n nop\n");
}

// Whatever put it there, a written slot holding a word that cannot run in
// a slot (a multiply, another branch) ends the assembly with an internal
// error instead of an object that does not run.
TEST(KeptPlaces, WrittenSlotsAreChecked) {
  for (bool branch : {false, true}) {
    start();
    emitbene(mbeq, 4, 0, 0, 1);
    if (branch) emitbene(mbne, 5, 0, 0, 1);
    else emitalu3(mmult, 0, 4, 5);
    emitalu3(maddu, 2, 3, 4);
    end_block();
    CaptureStderr();
    traverse_bb();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(severity, kInternal) << branch;
    EXPECT_NE(err.find("the delay slot of a branch or jump holds a word that may run there"), std::string::npos)
        << err;
  }
}

// Under -RD a divide before the closing branch wants 31 words after the
// branch, its slot the first of them.  The next block's lui does not go
// over the last nop (it is not the slot), and the branch optimisation finds
// the branch and its slot where they were written: the slot takes the
// target's first instruction.
TEST(KeptPlaces, NopsAfterTheSlotAreNoSlot) {
  start();
  realdelays = true;
  opts.on[kSwapping] = false;
  const int32_t L = enterlabel(-1);
  emitalu3(mdiv, 0, 4, 5);
  emitbene(mbeq, 6, 0, L, 0);
  slot_and_end();
  emitalui(mlui, 1, 0, 0x1000);
  emitalu3(maddu, 2, 1, 3);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  label(-1);
  emitalui(maddiu, 9, 9, 1);
  emitreg2(mjr, 31, 64);
  slot_and_end();
  traverse_bb();
  branchreorder();
  std::string src = " div $0,$4,$5\n beq $6,$0,L1\n addiu $9,$9,1\n";
  for (int k = 0; k < 30; ++k) src += " nop\n";
  src += " lui $1,0x1000\n addu $2,$1,$3\n jr $31\n nop\nL: addiu $9,$9,1\nL1: jr $31\n nop\n";
  expect_text(src);
  EXPECT_EQ(opts.count[kAtCompression], 0);
}

}  // namespace
