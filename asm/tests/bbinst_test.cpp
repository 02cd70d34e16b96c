// The block buffer: heap growth, record numbering, pseudo records, label
// alignment, the block summary of use and def sets, and register sets of
// records.
#include <gtest/gtest.h>

#include <cstring>

#include "bbinst.h"
#include "blocks.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "state.h"

namespace {

// Resets the assembler before opening the block heap; a test may call it again midway to drop the
// records and block sets gathered so far.
void start() {
  reset_assembler();
  init_inst_heap();
}

// Register sets count from the top bit: $0 is bit 31, so bit(3) is 0x10000000.
uint32_t bit(unsigned r) { return 1u << (31 - r); }

TEST(BlockBuffer, NumberingFromOneAndHeapGrowth) {
  start();
  EXPECT_EQ(max_num_inst, 512);
  reorderflag = false;
  emitalu3(maddu, 2, 3, 4);
  EXPECT_EQ(bbindex, 1);
  // rs 3 << 21, rt 4 << 16, rd 2 << 11 and function 0x21 add up to 0x00641021.
  EXPECT_EQ(pinstruction(1).word, 0x00641021u);
  // Close the first block; the second starts where the first ended.
  bbindex = 0;
  init_inst_heap();
  const int32_t first = pinst_first;
  EXPECT_EQ(first, 1);
  // Record i of this block lies at heap index 1 + i, so the 600th is at 601: past 512, which
  // forces one doubling in the middle of an open block.
  for (int i = 0; i < 600; ++i) emitalui(maddiu, 2, 2, i);
  EXPECT_EQ(max_num_inst, 1024);
  EXPECT_EQ(pinst_first, first);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(pinstruction(i + 1).immediate, i);
  // Growth must also keep the records of blocks already closed.
  EXPECT_EQ(p_head_inst_heap[1].word, 0x00641021u);
  EXPECT_EQ(bb_nodes.size(), 2u);
  EXPECT_EQ(bb_nodes[0].n_records, 1);
  EXPECT_TRUE(bb_nodes[0].closed);
}

TEST(BlockBuffer, PseudoRecordsAndLabelAlignment) {
  start();
  fill_pseudo(24, 7, 0, 0, nullptr, nullptr);
  EXPECT_EQ(bbindex, 1);
  EXPECT_TRUE(pinstruction(1).is_pseudo());
  EXPECT_EQ(pseudo_type(1), 24);
  EXPECT_TRUE(anylabel);
  emitalu3(maddu, 2, 3, 4);
  fill_pseudo(24, 8, 0, 0, nullptr, nullptr);
  fill_pseudo(25, 9, 0, 0, nullptr, nullptr);
  // Walks back from the newest record over the labels at 4 and 3 and stops at the instruction in
  // record 2.
  fixup_preceding_labels(8);
  EXPECT_EQ(pinstruction(4).file, 8);
  EXPECT_EQ(pinstruction(3).file, 8);
  EXPECT_EQ(pinstruction(1).file, 0);  // a label before an instruction keeps its default
  EXPECT_EQ(num_pseudo, 3);
  fill_pseudo(9, 1, 2, 3, "five", "six");
  EXPECT_STREQ(static_cast<const char *>(pseudo_text(pinstruction(5))), "six");
  fill_ascii_pseudo("abc", 3, true);
  EXPECT_EQ(pseudo_type(6), 12);
  // For this kind rld_index holds the byte count: three characters plus the terminating zero that
  // the last argument asked for.
  EXPECT_EQ(pinstruction(6).rld_index, 4);
  EXPECT_EQ(std::memcmp(pseudo_text(pinstruction(6)), "abc", 4), 0);
}

TEST(BlockBuffer, NewRecordsTakeTheSetStates) {
  start();
  volatileflag = true;
  currentline = 42;
  currentfile = 3;
  bb_inst &r = initbb(++bbindex);
  EXPECT_EQ(r.opcode, mnop);
  // 64 means no register, as 0 to 31 are the general and 32 to 63 the floating-point ones.
  EXPECT_EQ(r.reg1, 64);
  EXPECT_EQ(r.base_reg, 64);
  EXPECT_TRUE(r.is_volatile);
  EXPECT_TRUE(r.movable);
  EXPECT_FALSE(r.op_movable);
  EXPECT_EQ(r.line, 42);
  EXPECT_EQ(r.file, 3);
}

TEST(BlockBuffer, FourOperandUseAndDef) {
  start();
  reorderflag = false;
  // emitfpop takes just three registers, so the fourth operand must be in this global before the
  // call.
  fpop_src3 = 32 + 10;
  emitfpop(mmad_s, 32 + 2, 32 + 4, 32 + 6);
  const bb_inst &r = pinstruction(1);
  // 0x47000000 + fs 4 at 11 + ft 6 at 16 + fd 2 at 6 + fr 10 at 1
  EXPECT_EQ(r.word, 0x47000000u | 4u << 11 | 6u << 16 | 2u << 6 | 10u << 1);
  EXPECT_EQ(r.reg4, 42);
  // Read: $f4/$f5, $f6/$f7 and $f10/$f11; written: $f2/$f3.
  EXPECT_EQ(xbblive.w[1], bit(4) | bit(5) | bit(6) | bit(7) | bit(10) | bit(11));
  EXPECT_EQ(regs_defd.w[1], bit(2) | bit(3));
  // Unlike the sets, this mask counts from the low bit, and it names only the even register of the
  // pair.
  EXPECT_EQ(fprmask, 1u << 2);
}

TEST(BlockBuffer, SummaryOfUsesDefsAndControl) {
  start();
  reorderflag = false;
  emitalu3(maddu, 2, 3, 4);   // reads 3, 4
  emitalu3(maddu, 5, 2, 6);   // 2 already written: reads 6
  EXPECT_EQ(xbblive.w[0], bit(3) | bit(4) | bit(6));
  EXPECT_EQ(regs_defd.w[0], bit(2) | bit(5));
  EXPECT_EQ(gprmask, (1u << 2) | (1u << 5));
  EXPECT_EQ(br_j, 0);
  emitreg2(mjr, 31, 64);       // a return: live set of jr
  EXPECT_EQ(br_j, 3);
  EXPECT_EQ(xliveout.w[0], gjrlive.w[0]);
  EXPECT_EQ(xliveout.w[1], gjrlive.w[1]);
  start();
  reorderflag = false;
  emitjump(mjal, 0, 0x100);
  EXPECT_EQ(regs_defd.w[0], gjaldef.w[0]);
  EXPECT_EQ(xliveout.w[0], gjallive.w[0]);
  // The jump names no register, yet its record must show the link register as written.
  EXPECT_EQ(pinstruction(1).reg1, 31);
  EXPECT_TRUE(gprmask & (1u << 31));
  start();
  reorderflag = false;
  emitspec(mtlbwi, 0);
  // This instruction counts as reading every register, and everything stays live after it.
  EXPECT_EQ(xbblive.w[0], 0xffffffffu);
  EXPECT_EQ(xliveout.w[1], 0xffffffffu);
}

TEST(BlockBuffer, UpdateRegsFromTheWord) {
  start();
  reorderflag = false;
  emitloadstore(mlw, 4, 8, 29);
  bb_inst &r = pinstruction(1);
  // Patches rt and rs in the word alone, leaving the record's register fields stale until
  // update_regs_in_inst reads them back.
  r.word = (r.word & ~(0x1fu << 16 | 0x1fu << 21)) | 9u << 16 | 28u << 21;
  update_regs_in_inst(1);
  EXPECT_EQ(r.reg1, 9);
  EXPECT_EQ(r.reg3, 28);
  EXPECT_EQ(r.base_reg, 28);
  emitmvcoproc(mmtc1, 7, 32 + 12);
  update_regs_in_inst(2);
  EXPECT_EQ(pinstruction(2).reg1, 44);
  EXPECT_EQ(pinstruction(2).reg2, 7);
  EXPECT_EQ(pinstruction(2).base_reg, 64);
}

TEST(RegisterSets, OfRecords) {
  start();
  reorderflag = false;
  emitloadstore(msdc1, 32 + 4, 0, 29);
  // d starts out non-empty so that the zeros expected below prove set_defs clears the set before
  // filling it.
  RegSet u{{0, 0}}, d{{1, 1}};
  set_uses(u, pinstruction(1));
  EXPECT_EQ(u.w[0], bit(29));
  // A double store reads both halves of its pair as well as the base, and writes no register.
  EXPECT_EQ(u.w[1], bit(4) | bit(5));
  set_defs(d, pinstruction(1));
  EXPECT_EQ(d.w[0], 0u);
  EXPECT_EQ(d.w[1], 0u);
  emitalu3(maddu, 0, 3, 0);  // $0 is never a member
  set_defs(d, pinstruction(2));
  EXPECT_EQ(d.w[0], 0u);
  set_uses(u, pinstruction(2));
  EXPECT_EQ(u.w[0], bit(3));
  // Bit r moves to 31 - r, the step between low-bit-first masks and the order of the sets.
  EXPECT_EQ(flip_bits(1), 0x80000000u);
  EXPECT_EQ(flip_bits(0x0000000fu), 0xf0000000u);
}

}  // namespace
