// The peephole passes: blocks built through the encoders and scheduled with
// the passes on, checked by their trace lines and by the words written, each
// against the rewrite worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
#include "reloc.h"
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

// ---- Relocations of the words the passes rewrite ----

// The external symbol x that the address halves below refer to.
int32_t symbol_x() {
  const int32_t rec = enterstp(1);
  Symbol &s = sym(rec);
  s.name = "x";
  s.kind = 'U';
  s.seg = 10;
  return rec;
}

// lui $1, %hi(x) and, with a base, addu $1, $1, base.
void high_half(int32_t x, unsigned base) {
  emitalui(mlui, 1, 0, 0);
  setrld(x, kHiRld, bbindex);
  if (base) emitalu3(maddu, 1, 1, base);
}
void low_half_load(int32_t x, unsigned rt, int32_t offset) {
  emitloadstore(mlw, rt, offset, 1);
  setrld(x, kLoRld, bbindex);
}

// The live relocation entries in order, each as its kind (H, L, G) and the
// word at its address ("H:lui L:lw "); and whether every high half is
// followed by a low half, as the link editor and the in-place resolution of
// local symbols read them.
struct Relocs {
  std::string list;
  bool paired = true;
};
Relocs relocs() {
  Relocs r;
  char text[mips::kInsnTextMax];
  for (int32_t k = 1; k < nextrld; ++k) {
    const Rld &e = rld_list[k];
    if (e.kind == kRldNone) continue;
    r.list += e.kind == kHiRld ? 'H' : e.kind == kLoRld ? 'L' : e.kind == kGpRld ? 'G' : '?';
    mips::format_insn(text, target_codec().r32(memory[0].bytes + e.address), e.address, mips::kMaxIsa,
                      mips::kGprNumeric, nullptr, true);
    r.list += ':' + std::string(text).substr(0, std::string(text).find('\t')) + ' ';
    if (e.kind == kHiRld && !(k + 1 < nextrld && rld_list[k + 1].kind == kLoRld)) r.paired = false;
  }
  return r;
}

// The words written, nops left out (the scheduler fills a load's delay with
// any later word), sorted.
std::string sorted_words() {
  std::vector<std::string> lines;
  const std::string text = listing();
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at) + 1;
    if (text.compare(at, end - at, "nop\n") != 0) lines.push_back(text.substr(at, end - at));
    at = end;
  }
  std::sort(lines.begin(), lines.end());
  std::string s;
  for (const std::string &l : lines) s += l;
  return s;
}

struct HalvesCase {
  const char *what;
  std::function<void(int32_t)> body;
  const char *words;   // sorted
  const char *relocs;  // the live relocation entries
};

// A dead load whose low half completes its lui goes only with the lui: when
// $at may still be read (an instruction that cannot move follows), or when
// a later load reads $at, the load stays with its relocation.
TEST(Peephole, LowHalfGoesOnlyWithItsHighHalf) {
  const HalvesCase cases[] = {
      {"lui, addu and the dead load all go",
       [](int32_t x) {
         high_half(x, 14);
         low_half_load(x, 14, 0);
         emitalui(maddiu, 14, 0, 1);  // the loaded value is overwritten
         emitloadstore(msw, 14, 0, 4);
       },
       "li\t$14,1\nsw\t$14,0($4)\n", ""},
      {"$at may be read after the dead load",
       [](int32_t x) {
         high_half(x, 14);
         low_half_load(x, 14, 0);
         emitalui(maddiu, 14, 0, 1);
         movableflag = false;
         emitloadstore(msw, 14, 0, 4);
         movableflag = true;
       },
       "addu\t$1,$1,$14\nli\t$14,1\nlui\t$1,0x0\nlw\t$14,0($1)\nsw\t$14,0($4)\n", "H:lui L:lw "},
      {"the second word of the pair reads $at",
       [](int32_t x) {
         high_half(x, 0);
         low_half_load(x, 14, 0);  // dead
         low_half_load(x, 15, 4);
         emitalui(maddiu, 14, 0, 1);
         emitloadstore(msw, 14, 0, 4);
         emitloadstore(msw, 15, 4, 4);
       },
       "li\t$14,1\nlui\t$1,0x0\nlw\t$14,0($1)\nlw\t$15,4($1)\nsw\t$14,0($4)\nsw\t$15,4($4)\n", "H:lui L:lw L:lw "},
      {"a dead second word goes alone: its low half completes nothing",
       [](int32_t x) {
         high_half(x, 0);
         low_half_load(x, 14, 0);
         low_half_load(x, 15, 4);  // dead
         emitalui(maddiu, 15, 0, 1);
         emitloadstore(msw, 14, 0, 4);
         emitloadstore(msw, 15, 4, 4);
       },
       "li\t$15,1\nlui\t$1,0x0\nlw\t$14,0($1)\nsw\t$14,0($4)\nsw\t$15,4($4)\n", "H:lui L:lw "},
      {"the base register is the destination",
       [](int32_t x) {
         emitalui(mlui, 15, 0, 0);
         setrld(x, kHiRld, bbindex);
         emitalu3(maddu, 15, 15, 14);
         emitloadstore(mlw, 15, 4, 15);
         setrld(x, kLoRld, bbindex);
         emitalui(maddiu, 15, 0, 1);
         emitloadstore(msw, 15, 0, 4);
       },
       "li\t$15,1\nsw\t$15,0($4)\n", ""},
  };
  for (const HalvesCase &c : cases) {
    SCOPED_TRACE(c.what);
    start();
    c.body(symbol_x());
    schedule_all();
    EXPECT_EQ(sorted_words(), c.words);
    const Relocs r = relocs();
    EXPECT_TRUE(r.paired) << r.list;
    EXPECT_EQ(r.list, c.relocs);
  }
}

// A reload of a word known since the lui becomes no move when its low half
// completes the lui: the high half needs it.
TEST(Peephole, ReloadCompletingItsHighHalfStaysALoad) {
  start();
  const int32_t x = symbol_x();
  high_half(x, 0);
  emitloadstore(msw, 8, 0, 1);  // the same word, known without a relocation of its own
  pinstruction(bbindex).symbol = x;
  low_half_load(x, 9, 0);
  emitloadstore(msw, 9, 0, 4);
  const std::string trace = schedule_all();
  EXPECT_EQ(trace.find("mem=>move"), std::string::npos) << trace;
  EXPECT_NE(listing().find("lw\t$9,0($1)\n"), std::string::npos) << listing();
  EXPECT_TRUE(relocs().paired) << relocs().list;
}

// An instruction that the copy elimination moves into the branch's empty
// delay slot takes its relocation along.  (The blocks the assembler builds
// end at their branch; the slot record is made here by hand.)
TEST(Peephole, WordMovedIntoTheDelaySlotKeepsItsRelocation) {
  start();
  const int32_t x = symbol_x();
  const int32_t l = enterlabel(-1);
  emitalu3(maddu, 9, 8, 0);    // move $9, $8
  emitalui(maddiu, 8, 28, 0);  // addiu $8, $gp, %gprel(x)
  setrld(x, kGpRld, bbindex);
  const int32_t k = pinstruction(bbindex).rld_index;
  emitbene(mbne, 9, 10, l, 0);
  emitshift(msll, 0, 0, 0);
  ASSERT_EQ(bbindex, 4);
  bb_nodes.clear();
  BlockNode &node = bb_nodes.emplace_back();
  node.n_records = 4;
  node.br_j = 3;
  CaptureStdout();
  const int done = peep_postinc(1, 8, 9, 0);
  const std::string trace = GetCapturedStdout();
  ASSERT_EQ(done, 1) << trace;
  EXPECT_NE(trace.find(">>Postinc (INST 2) moved to delay slot\n"), std::string::npos) << trace;
  EXPECT_EQ(pinstruction(2).word, 0u);
  EXPECT_EQ(pinstruction(2).rld_index, 0);
  EXPECT_EQ(pinstruction(4).word, 0x27880000u);  // addiu $8, $28, 0
  EXPECT_EQ(mips::rs(pinstruction(3).word), 8u);  // the branch reads the source of the copy
  EXPECT_EQ(pinstruction(4).rld_index, k);
  ASSERT_GT(k, 0);
  EXPECT_EQ(rld_list[k].kind, kGpRld);
}

}  // namespace
