// The peephole passes: blocks built through the encoders and scheduled with
// the passes on, checked by their trace lines and by the words written, each
// against the rewrite worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alias.h"
#include "bbinst.h"
#include "blocks.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "peep.h"
#include "platform/mipsinsn.h"
#include "scheduler.h"
#include "state.h"
#include "symbols.h"
#include "timing.h"
#include "writeback.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

void start() {
  reset_assembler();
  reset_timing();
  reset_sched();
  bigendian = true;
  sexchange = false;
  set_target_order();
  reorderflag = true;
  peep_opt = true;
  symregs_opt = false;
  peep_debug = true;
  init_inst_heap();
}

void next_block() {
  bbindex = 0;
  init_inst_heap();
}

// The assembler's own traversal, which builds the flow graph and liveness
// the passes read because peep_opt is on.
std::string schedule_all() {
  CaptureStdout();
  traverse_bb();
  return GetCapturedStdout();
}

std::string listing() {
  std::string s;
  char text[mips::kInsnTextMax];
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) {
    mips::format_insn(text, target_codec().r32(memory[0].bytes + at), uint32_t(at), mips::kMaxIsa,
                      mips::kGprNumeric, nullptr, true);
    s += text;
    s += '\n';
  }
  return s;
}

TEST(Peephole, CopyIsReadThroughItsSource) {
  start();
  emitalu3(maddu, 9, 8, 0);  // move $9, $8
  emitalu3(maddu, 10, 9, 11);
  emitloadstore(msw, 10, 0, 4);
  emitloadstore(msw, 9, 4, 4);
  const std::string trace = schedule_all();
  EXPECT_NE(trace.find(">> (INST 2) changed rs 9 => 8\n"), std::string::npos) << trace;
  EXPECT_NE(listing().find("addu\t$10,$8,$11\n"), std::string::npos) << listing();
}

TEST(Peephole, StoreAndReloadBecomeAMove) {
  start();
  notandm = true;
  gjrlive = RegSet{{1u << (31 - 9) | 1u << (31 - 31), 0}};  // $9 and $ra live at the return
  emitloadstore(msw, 8, 8, 29);
  emitloadstore(mlw, 9, 8, 29);
  emitreg2(mjr, 31, 64);
  const std::string trace = schedule_all();
  EXPECT_NE(trace.find(">> (INST 2) changed mem=>move r 8\n"), std::string::npos) << trace;
  EXPECT_EQ(listing().find("lw"), std::string::npos) << listing();
  EXPECT_NE(listing().find("move\t$9,$8\n"), std::string::npos) << listing();
  // A later store of the reloaded register stores the first one, and the
  // move, now dead, goes.
  start();
  emitloadstore(msw, 8, 8, 29);
  emitloadstore(mlw, 9, 8, 29);
  emitloadstore(msw, 9, 0, 4);
  schedule_all();
  EXPECT_EQ(listing(), "sw\t$8,8($29)\nsw\t$8,0($4)\n");
  // A byte stored into the word between them keeps the load.
  start();
  emitloadstore(msw, 8, 8, 29);
  emitloadstore(msb, 13, 9, 29);
  emitloadstore(mlw, 9, 8, 29);
  emitloadstore(msw, 9, 0, 4);
  EXPECT_EQ(schedule_all().find("mem=>move"), std::string::npos);
  EXPECT_NE(listing().find("lw\t$9,8($29)\n"), std::string::npos) << listing();
}

// Whether a store between a store and its reload lets the reload go.
struct AliasCase {
  const char *what;
  unsigned base1, base2;
  int32_t sym1, sym2;  // relocation symbols of the first store and the middle one
  bool declare_apart;  // $4 and $29 declared not to alias
  bool becomes_move;
};

TEST(Peephole, StoresForgetWhatTheyMayOverwrite) {
  const AliasCase cases[] = {
      {"other symbol, same base", 4, 4, 7, 8, false, true},
      {"other symbol, other base", 4, 5, 7, 8, false, true},
      {"same symbol, other base", 4, 5, 7, 7, false, false},
      {"$a0 store over an $sp word", 29, 4, 0, 0, false, false},
      {"$a0 declared apart from $sp", 29, 4, 0, 0, true, true},
  };
  for (const AliasCase &c : cases) {
    start();
    if (c.declare_apart) fill_pseudo(27, 4, 29, 0, nullptr, nullptr);
    emitloadstore(msw, 8, 16, c.base1);
    pinstruction(bbindex).symbol = c.sym1;
    emitloadstore(msw, 9, 16, c.base2);
    pinstruction(bbindex).symbol = c.sym2;
    emitloadstore(mlw, 10, 16, c.base1);
    pinstruction(bbindex).symbol = c.sym1;
    emitloadstore(msw, 10, 0, 6);
    const std::string trace = schedule_all();
    EXPECT_EQ(trace.find("mem=>move r 8") != std::string::npos, c.becomes_move) << c.what << "\n" << trace;
  }
  // Any store forgets the registers that held memory words.
  start();
  fill_pseudo(27, 4, 29, 0, nullptr, nullptr);
  emitloadstore(mlw, 10, 8, 29);
  emitloadstore(msw, 9, 0, 4);
  emitloadstore(mlw, 11, 8, 29);
  emitloadstore(msw, 10, 0, 6);
  emitloadstore(msw, 11, 4, 6);
  EXPECT_EQ(schedule_all().find("mem=>move"), std::string::npos);
}

TEST(Peephole, XorAndSltiuFoldIntoTheBranch) {
  start();
  const int32_t l = enterlabel(-1);
  emitalu3(mxor, 8, 4, 5);
  emitalui(msltiu, 8, 8, 1);
  emitbene(mbne, 8, 0, l, 0);
  next_block();
  fill_pseudo(24, -1, 0, 0, nullptr, nullptr);
  emitloadstore(msw, 4, 0, 6);
  const std::string trace = schedule_all();
  EXPECT_NE(trace.find(">>Bropt (INST 2) changed to NOP\n>>Bropt (INST 3) invert branch\n"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find(">>Bropt (INST 3) 8 changed to 4,0 to 5\n>>Bropt (INST 1) changed to NOP\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(listing(), "beq\t$4,$5,0x8\nnop\nsw\t$4,0($6)\n");
}

TEST(Peephole, SignExtensionPairBeforeAByteStoreGoes) {
  start();
  emitshift(msll, 9, 10, 24);
  emitshift(msra, 8, 9, 24);
  emitloadstore(msb, 8, 0, 4);
  const std::string trace = schedule_all();
  EXPECT_NE(trace.find(">>sll_sra (INST 3)8 changed to 10\n"), std::string::npos) << trace;
  EXPECT_EQ(listing(), "sb\t$10,0($4)\n");
}

TEST(Peephole, LoadFeedingAMoveIsRetargeted) {
  start();
  notandm = true;
  gjrlive = RegSet{{1u << (31 - 2) | 1u << (31 - 31), 0}};  // $v0 and $ra live at the return
  emitloadstore(mlw, 10, 0, 4);
  emitalu3(maddu, 2, 10, 0);  // move $v0, $t2
  emitreg2(mjr, 31, 64);
  const std::string trace = schedule_all();
  EXPECT_NE(trace.find(" >>Repl_reg (INST 3) changed to NOP\n"), std::string::npos) << trace;
  EXPECT_EQ(listing(), "lw\t$2,0($4)\njr\t$31\nnop\n");
}

// A copy that only the block's branch reads: the branch reads the source.
TEST(Peephole, CopyReadOnlyByTheBranchGoes) {
  start();
  const int32_t l = enterlabel(-1);
  emitalu3(maddu, 9, 8, 0);  // move $9, $8
  emitalu3(maddu, 11, 12, 13);
  emitbene(mbne, 9, 10, l, 0);
  next_block();
  fill_pseudo(24, -1, 0, 0, nullptr, nullptr);
  emitloadstore(msw, 11, 0, 6);
  const std::string trace = schedule_all();
  EXPECT_NE(trace.find(">>Postinc (INST 1) changed to NOP\n>>Postinc (INST 3) reg 9 changed to 8\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(listing(), "bne\t$8,$10,0x8\naddu\t$11,$12,$13\nsw\t$11,0($6)\n");
}

TEST(Peephole, DeadStoreConditionalStays) {
  start();
  emitloadstore(msc, 8, 0, 4);
  const std::string trace = schedule_all();
  EXPECT_EQ(trace.find("Rednt"), std::string::npos) << trace;
  EXPECT_NE(listing().find("sc\t$8,0($4)\n"), std::string::npos) << listing();
}

TEST(Peephole, DeadResultsGo) {
  start();
  emitalu3(maddu, 8, 9, 10);   // dead: overwritten below
  emitalu3(maddu, 8, 11, 12);
  emitloadstore(msw, 8, 0, 4);
  const std::string trace = schedule_all();
  EXPECT_NE(trace.find(">>Rednt (INST 1) 12a4021 changed to NOP\n"), std::string::npos) << trace;
  EXPECT_EQ(listing(), "addu\t$8,$11,$12\nsw\t$8,0($4)\n");
}

TEST(Peephole, MipsFourFusesMultiplyAndAdd) {
  start();
  isa = 3;
  reorganize_mips4();
  emitfpop(mmul_d, 32, 34, 36);
  emitfpop(madd_d, 38, 32, 40);
  emitloadstore(msdc1, 38, 0, 4);
  const std::string trace = schedule_all();
  // The encoder put two nops between the floating-point operations.
  EXPECT_NE(trace.find(">>MADopt (INST 1) changed to NOP\n>>MADopt (INST 4) changed to MAD/MSB\n"),
            std::string::npos)
      << trace;
  // mad.d $f6 = $f2 * $f4 + $f8: op 17, format 25, ft 4, fs 2, fd 6, fr 8 in bits 1-5.
  ASSERT_GE(seg_ic[0], 4);
  EXPECT_EQ(target_codec().r32(memory[0].bytes), 0x47241190u) << listing();
  reset_timing();
}

// More memory words than the table holds: it starts again, never past its end.
TEST(Peephole, MemoryTableFillsUp) {
  start();
  for (int i = 0; i < 320; ++i) emitloadstore(msw, 8, 4 * i, 29);
  emitloadstore(mlw, 9, 0, 29);       // its word was forgotten when the table filled
  emitloadstore(mlw, 10, 4 * 319, 29);  // still known
  emitloadstore(msw, 9, 0, 4);
  emitloadstore(msw, 10, 4, 4);
  const std::string trace = schedule_all();
  EXPECT_EQ(trace.find("(INST 321) changed mem=>move"), std::string::npos) << trace.substr(0, 400);
  EXPECT_NE(trace.find(">> (INST 322) changed mem=>move r 8\n"), std::string::npos);
  EXPECT_LE(n_memory, kMemCtnt);
}

}  // namespace
