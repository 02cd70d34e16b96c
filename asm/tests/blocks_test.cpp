// Symbols, labels, relocations and the write-back of blocks: programs built
// through the encoders and written by the traversal give GNU as's words in
// both byte orders; the far-branch, displacement, redefinition, alignment and
// gp-table cases; the flow graph and its listings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alias.h"
#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "platform/endian.h"
#include "reloc.h"
#include "state.h"
#include "symbols.h"
#include "testsupport/oracle.h"
#include "writeback.h"

extern gp_table *(*add_gp_table_hook)(gp_table *, long, long, long, long);

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

void start(bool little = false) {
  reset_assembler();
  bigendian = !little;
  sexchange = little;
  set_target_order();
  reorderflag = false;
  init_inst_heap();
}

// Ends the block being filled and opens the next, as the driver does.
void next_block() {
  bbindex = 0;
  init_inst_heap();
}

void label(int32_t n) { fill_pseudo(24, n, 0, 0, nullptr, nullptr); }

// The statement reader's nop: a real instruction that no scheduler moves
// or drops, unlike the placeholders the encoders make.
void user_nop() {
  emitnop(1);
  pinstruction(bbindex).op_movable = false;
  pinstruction(bbindex).movable = false;
}


std::vector<uint32_t> text_words() {
  std::vector<uint32_t> w;
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) w.push_back(target_codec().r32(memory[0].bytes + at));
  return w;
}

// A small program with forward and backward branches, as GNU source and as
// encoder calls; local labels are the negative symbol numbers -1 .. -3.
const char *kProgramSource =
    "L1: addiu $2,$0,5\n"
    "\tbeq $2,$3,L2\n"
    "\tnop\n"
    "\taddu $4,$5,$6\n"
    "L3: lw $7,8($29)\n"
    "\tbne $4,$0,L1\n"
    "\tsll $4,$4,2\n"
    "\tbltz $7,L3\n"
    "\tnop\n"
    "L2: sw $7,12($29)\n"
    "\tbgez $7,L2\n"
    "\tnop\n"
    "\tjr $31\n"
    "\tnop\n";

void build_program() {
  const int32_t L1 = enterlabel(-1), L2 = enterlabel(-2), L3 = enterlabel(-3);
  label(-1);
  emitalui(maddiu, 2, 0, 5);
  emitbene(mbeq, 2, 3, L2, 0);
  next_block();
  user_nop();
  emitalu3(maddu, 4, 5, 6);
  next_block();
  label(-3);
  emitloadstore(mlw, 7, 8, 29);
  emitbene(mbne, 4, 0, L1, 0);
  next_block();
  emitshift(msll, 4, 4, 2);
  emitbcond(mbltz, 7, L3, 0);
  next_block();
  user_nop();
  next_block();
  label(-2);
  emitloadstore(msw, 7, 12, 29);
  emitbcond(mbgez, 7, L2, 0);
  next_block();
  user_nop();
  emitreg2(mjr, 31, 64);
  next_block();
  user_nop();
}

void expect_gnu_words(bool little) {
  start(little);
  build_program();
  traverse_bb();
  EXPECT_EQ(severity, kNoSeverity);
  EXPECT_EQ(fixup_count, 0);
  bool ok = false;
  auto lines = oracle::objdump_of(little ? "prog_el" : "prog_eb", kProgramSource, 1, true, little, ok);
  ASSERT_TRUE(ok) << "the GNU cross tools must be installed (scripts/setup.sh)";
  const std::vector<uint32_t> ours = text_words();
  ASSERT_LE(ours.size(), lines.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i], lines[i].word) << "word " << i << ": " << lines[i].text;
    const unsigned char *b = memory[0].bytes + 4 * i;
    EXPECT_EQ(little ? plat::ul32(b) : plat::ub32(b), lines[i].word) << "byte order of word " << i;
  }
  EXPECT_EQ(ours.size(), 14u);
}

TEST(WriteBack, ProgramEqualsGnuAsBigEndian) { expect_gnu_words(false); }
TEST(WriteBack, ProgramEqualsGnuAsLittleEndian) { expect_gnu_words(true); }

TEST(WriteBack, TraversalRewindsTheHeapForTheNextProcedure) {
  start();
  build_program();
  traverse_bb();
  EXPECT_EQ(cur_pinst, 0);
  EXPECT_EQ(pfirst, -1);
  next_block();
  emitalu3(maddu, 2, 3, 4);
  traverse_bb();
  EXPECT_EQ(text_words().back(), 0x00641021u);
  EXPECT_EQ(seg_ic[0], 15 * 4);
}

// ---- Symbols and labels ----

TEST(Labels, FarForwardBranches) {
  start();
  const int32_t target = enterlabel(-7);
  appendtextword(op_template[mbeq], 0, target, 0, -1);                       // b target
  appendtextword(op_template[mbne] | 4u << 21, 0, target, 0, -1);            // bne $4,$0,target
  EXPECT_EQ(fixup_count, 1);
  reserve_segment(0, 160012);
  seg_ic[0] = 160008;
  defineasym(-7, 0);
  definealabel(0, 4);
  EXPECT_EQ(fixup_count, 0);
  EXPECT_EQ(text_words()[0], 0x08000000u);
  EXPECT_EQ(text_words()[1], 0x08000000u);
  // The references lie on their chain newest first.
  ASSERT_EQ(nextrld, 3);
  EXPECT_EQ(rld_list[1].kind, kJmpRld);
  EXPECT_EQ(rld_list[1].symbol, 0);
  EXPECT_EQ(rld_list[1].address, 4u);
  EXPECT_EQ(rld_list[2].kind, kJmpRld);
  EXPECT_EQ(rld_list[2].symbol, target);
  EXPECT_EQ(rld_list[2].address, 0u);
  uint32_t pattern;
  int32_t offset, sym_rec;
  get_br_patch(pattern, offset, sym_rec);
  EXPECT_EQ(pattern, 0x14800000u);
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(sym_rec, target);
  EXPECT_EQ(br2patch, 1);
  CaptureStderr();
  get_br_patch(pattern, offset, sym_rec);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Internal: , line 0: ostrelsym, line 470: \npbrfirst <> nil\n");
}

TEST(Labels, DisplacementNotAMultipleOfFour) {
  start();
  currentline = 3;
  const int32_t target = enterlabel(-1);
  appendtextword(op_template[mbeq] | 2u << 21, 0, target, 0, -1);
  seg_ic[0] = 10;
  reserve_segment(0, 10);
  defineasym(-1, 0);
  CaptureStderr();
  definealabel(0, 1);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Warning: , line 3: branch target should be a multiple of 4\n");
  EXPECT_EQ(text_words()[0], 0x10400001u);
  uint32_t w = op_template[mbeq];
  CaptureStderr();
  EXPECT_EQ(set_branch_target(w, -6), 0);
  GetCapturedStderr();
  EXPECT_EQ(w, 0x1000ffffu);
  // An instruction that is no branch cannot be stretched.
  w = 0x24020005;
  CaptureStderr();
  EXPECT_EQ(set_branch_target(w, 1 << 20), 0);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 3: branch target exceeds +/- 32K\n");
}

TEST(Labels, RedefinitionAndKinds) {
  start();
  entersym(5, "foo");
  defineasym(5, 0);
  CaptureStderr();
  defineasym(5, 0);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 0: Redefinition of symbol: foo\n");
  const int32_t c = enterstp(6);
  sym(c).kind = 'C';
  defineasym(6, 2);
  EXPECT_EQ(sym(c).kind, 'D');
  EXPECT_TRUE(sym(c).defined);
  const int32_t s = enterstp(7);
  defineasym(7, 1);
  EXPECT_EQ(sym(s).kind, 'd');
  EXPECT_TRUE(sym(s).small);
  sym(s).kind = 'D';
  CaptureStderr();
  defineasym(7, 2);
  EXPECT_NE(GetCapturedStderr().find("Redefinition of symbol"), std::string::npos);
}

TEST(Labels, TwoDataLabelsTakeTheAlignedLocation) {
  start();
  seg_ic[2] = 5;
  const int32_t a = enterstp(11), b = enterstp(12);
  defineasym(11, 2);
  defineasym(12, 2);
  definealabel(2, 4);
  EXPECT_EQ(sym(a).value, 8);
  EXPECT_EQ(sym(b).value, 8);
  EXPECT_EQ(seg_ic[2], 8);
}

TEST(Segments, AlignAndByteOrder) {
  start();
  seg_ic[2] = 13;
  byte_at_a_time(2, 0xffffffffffffffffull, 8, 8);
  align(2, 8);
  EXPECT_EQ(seg_ic[2], 16);
  for (int i = 13; i < 16; ++i) EXPECT_EQ(memory[2].bytes[i], 0) << i;
  EXPECT_EQ(memory[2].bytes[12], 0xff);
  // Segments without contents only move their counter.
  seg_ic[4] = 13;
  align(4, 8);
  EXPECT_EQ(seg_ic[4], 16);
  EXPECT_EQ(memory[4].bytes, nullptr);

  byte_at_a_time(2, 258, 8, 2);
  EXPECT_EQ(memory[2].bytes[8], 1);
  EXPECT_EQ(memory[2].bytes[9], 2);
  EXPECT_EQ(get_byte_at_a_time(2, 8, 2), 258u);
  start(true);
  byte_at_a_time(2, 258, 8, 2);
  EXPECT_EQ(memory[2].bytes[8], 2);
  EXPECT_EQ(memory[2].bytes[9], 1);
  EXPECT_EQ(get_byte_at_a_time(2, 8, 2), 258u);
  EXPECT_EQ(log2(1), 0);
  EXPECT_EQ(log2(8), 3);
  EXPECT_EQ(log2(9), 3);
  EXPECT_EQ(digitcount(9), 1);
  EXPECT_EQ(digitcount(10), 2);
  EXPECT_EQ(power2(0), 1);
  EXPECT_EQ(power2(10), 1024);
}

TEST(Symbols, NumbersOutsideTheTables) {
  start();
  enterstp(3);
  CaptureStderr();
  EXPECT_EQ(stp(5000), 0);
  EXPECT_EQ(stp(-3), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "ostrel: Internal: , line 0: ostrelsym, line 137: \nidn < sym_tab.alloc_len\n"
            "ostrel: Internal: , line 0: ostrelsym, line 141: \nidn < neg_sym_tab.alloc_len\n");
  EXPECT_EQ(sym(stp(3)).idn, 3);
  EXPECT_EQ(sym(stp(3)).kind, 'u');
  EXPECT_EQ(sym(stp(3)).seg, 10);
  EXPECT_EQ(sym_tab.alloc_len, 1024);
}


// A file may name any symbol number: a far one takes no array slot for every
// number below it, and is still found, also once the array grows past it.
TEST(Symbols, FarNumbersKeepTheArraySmall) {
  start();
  const int32_t far = enterstp(2000000000);
  const int32_t far_neg = enterstp(-2000000000);
  const int32_t mid = enterstp(100000);
  EXPECT_LT(sym_tab.alloc_len, 1 << 17);
  EXPECT_LT(neg_sym_tab.alloc_len, 1 << 17);
  EXPECT_EQ(enterstp(2000000000), far);
  EXPECT_EQ(stp(2000000000), far);
  EXPECT_EQ(stp(-2000000000), far_neg);
  EXPECT_EQ(sym(far).idn, 2000000000);
  EXPECT_EQ(sym(far_neg).idn, -2000000000);
  EXPECT_EQ(stp(100000), mid);
  // Dense numbers make room for the array to grow past 100000.
  for (int32_t n = 1; n <= 20000; ++n) enterstp(n);
  enterstp(150000);
  EXPECT_GT(sym_tab.alloc_len, 100000);
  EXPECT_EQ(sym_tab.far.count(100000), 0u);
  EXPECT_EQ(stp(100000), mid);
  EXPECT_EQ(enterstp(100000), mid);
  EXPECT_EQ(stp(2000000000), far);
}
// ---- Relocations and the gp table ----

TEST(Relocations, LiteralPoolSymbolsAndTheR6000Load) {
  start();
  s_pool_symbol = new_symbol_record();
  const int32_t other = enterstp(9);
  emitloadstore(mlwc1, 32, 0, 28);
  setrld(s_pool_symbol, kGpRld, bbindex);
  emitloadstore(mlw, 2, 0, 28);
  setrld(other, kGpRld, bbindex);
  setrld(0, kGpRld, bbindex);  // no symbol: nothing
  ASSERT_EQ(nextrld, 3);
  EXPECT_EQ(rld_list[1].kind, kLitRld);
  EXPECT_EQ(rld_list[2].kind, kGpRld);
  EXPECT_EQ(pinstruction(1).rld_index, 1);
  EXPECT_EQ(pinstruction(2).symbol, other);
  start();
  reorderflag = true;
  isa = 1;
  r6000_lhu_flag = true;
  const int32_t s = enterstp(9);
  emitloadstore(mlhu, 5, 0, 28);
  setrld(s, kGpRld, bbindex);  // asked on the andi, lands on the lh
  EXPECT_EQ(pinstruction(1).rld_index, 1);
  EXPECT_EQ(pinstruction(3).rld_index, 0);
  EXPECT_EQ(std::string(rld_kind_name[kLitRld]), "litrld");
  EXPECT_EQ(rld_coff_type[kJmpRld], 3);
  EXPECT_EQ(rld_coff_type[kGpRld], 6);
}

struct GpCall {
  long gvalue, bytes, align;
};
std::vector<GpCall> gp_calls;
gp_table *watch(gp_table *t, long g, long b, long a, long) {
  gp_calls.push_back({g, b, a});
  return t;
}

TEST(Relocations, GpTableItemsOfSmallData) {
  start();
  ASSERT_TRUE(prepare_gp_table());
  gp_calls.clear();
  add_gp_table_hook = watch;
  defineasym(21, 1);
  definealabel(1, 4);
  byte_at_a_time(1, 1, seg_ic[1], 4);
  seg_ic[1] += 4;
  defineasym(22, 1);
  definealabel(1, 4);
  byte_at_a_time(1, 2, seg_ic[1], 4);
  seg_ic[1] += 4;
  add_data_to_gp_table(1, 1);  // the object writer closes the segment
  ASSERT_EQ(gp_calls.size(), 3u);
  EXPECT_EQ(gp_calls[0].bytes, 0);
  EXPECT_EQ(gp_calls[0].align, 0);
  EXPECT_EQ(gp_calls[1].bytes, 4);
  EXPECT_EQ(gp_calls[1].gvalue, 4);
  EXPECT_EQ(gp_calls[1].align, 4);
  EXPECT_EQ(gp_calls[2].bytes, 4);
  EXPECT_EQ(gp_calls[2].align, 4);
}

TEST(Relocations, AlignmentDirectiveBetweenItems) {
  start();
  ASSERT_TRUE(prepare_gp_table());
  gp_calls.clear();
  add_gp_table_hook = watch;
  defineasym(21, 2);
  definealabel(2, 4);
  seg_ic[2] += 6;  // a six-byte item
  prev_sdata[2].pending = true;  // .align 3 ends it before its padding
  prev_sdata[2].pending_align = 8;
  prev_sdata[2].end = seg_ic[2];
  align(2, 8);
  defineasym(22, 2);
  definealabel(2, 2);
  ASSERT_EQ(gp_calls.size(), 2u);
  EXPECT_EQ(gp_calls[1].bytes, 6);
  EXPECT_EQ(prev_sdata[2].item_align, 8);
  EXPECT_EQ(prev_sdata[2].start, 8);
  EXPECT_FALSE(prev_sdata[2].pending);
}

// ---- Write-back ----

TEST(WriteBack, FarBackwardBranches) {
  start();
  tracereorder = true;
  const int32_t L = entersym(-4, "loop");
  defineasym(-4, 0);
  definealabel(0, 4);
  reserve_segment(0, 160000);
  seg_ic[0] = 160000;
  CaptureStdout();
  appendtextword(op_template[mbeq], 0, L, 0, -1);
  appendtextword(op_template[mbne] | 4u << 21, 0, L, 0, -1);
  EXPECT_EQ(GetCapturedStdout(),
            "backward branch at word 40000 becomes jump to loop\n"
            "backward branch at word 40001 becomes jump to loop\n");
  EXPECT_EQ(text_words()[40000], 0x08000000u);
  EXPECT_EQ(text_words()[40001], 0x08000000u);
  ASSERT_EQ(nextrld, 3);
  EXPECT_EQ(rld_list[1].kind, kJmpRld);
  EXPECT_EQ(rld_list[1].symbol, L);
  EXPECT_EQ(rld_list[1].address, 160000u);
  EXPECT_EQ(sym(L).ref_count, 1);
  EXPECT_EQ(rld_list[2].kind, kJmpRld);
  EXPECT_EQ(rld_list[2].symbol, 0);
  EXPECT_EQ(rld_list[2].address, 160004u);
  uint32_t pattern;
  int32_t offset, target;
  get_br_patch(pattern, offset, target);
  EXPECT_EQ(pattern, 0x14800000u);
  EXPECT_EQ(offset, 160004);
  EXPECT_EQ(target, L);
}

TEST(WriteBack, ForwardReferencesAndUnalignedText) {
  start();
  const int32_t L = enterlabel(-1);
  fill_ascii_pseudo("abc", 3, false);
  emitbene(mbeq, 2, 0, L, 0);
  emitbene(mbne, 3, 0, L, 0);
  EXPECT_EQ(fixup_count, 0);
  write_block_in_order(bbindex);
  EXPECT_EQ(fixup_count, 1);  // two references, one label
  EXPECT_EQ(forward_ref_count(sym(L)), 2u);
  defineasym(-1, 0);
  definealabel(0, 4);
  // The branches landed at 4 and 8; the label at 12.
  EXPECT_EQ(text_words()[1], 0x10400001u);
  EXPECT_EQ(text_words()[2], 0x14600000u);
  EXPECT_EQ(memory[0].bytes[3], 0);
  EXPECT_EQ(std::memcmp(memory[0].bytes, "abc", 3), 0);
}

// The branches waiting on several labels at once: a bound label's entries
// are taken again by later branches, and each branch still gets its own
// label's displacement (worked by hand from the offsets).
TEST(WriteBack, ForwardReferencesOfSeveralLabels) {
  start();
  const int32_t L1 = enterlabel(-1), L2 = enterlabel(-2), L3 = enterlabel(-3);
  // fixup_count, then the branches waiting on L1, L2 and L3.
  auto waiting = [&] {
    return std::vector<size_t>{size_t(fixup_count), forward_ref_count(sym(L1)), forward_ref_count(sym(L2)),
                               forward_ref_count(sym(L3))};
  };
  auto bind = [](int32_t n) {
    defineasym(n, 0);
    definealabel(0, 4);
  };
  emitbene(mbeq, 2, 0, L1, 0);  // 0
  emitbene(mbne, 3, 0, L2, 0);  // 4
  emitbene(mbeq, 2, 0, L1, 0);  // 8
  write_block_in_order(bbindex);
  EXPECT_EQ(waiting(), (std::vector<size_t>{2, 2, 1, 0}));
  bind(-1);  // L1 at 12
  EXPECT_EQ(waiting(), (std::vector<size_t>{1, 0, 1, 0}));
  next_block();
  emitbene(mbne, 3, 0, L2, 0);  // 12
  emitbene(mbeq, 2, 0, L3, 0);  // 16
  write_block_in_order(bbindex);
  EXPECT_EQ(waiting(), (std::vector<size_t>{2, 0, 2, 1}));
  bind(-2);  // L2 at 20
  next_block();
  user_nop();  // 20
  write_block_in_order(bbindex);
  bind(-3);  // L3 at 24
  EXPECT_EQ(waiting(), (std::vector<size_t>{0, 0, 0, 0}));
  const std::vector<uint32_t> w = text_words();
  ASSERT_GE(w.size(), 6u);
  EXPECT_EQ(w[0], 0x10400002u);  // (12 - 0 - 4) / 4
  EXPECT_EQ(w[1], 0x14600003u);  // (20 - 4 - 4) / 4
  EXPECT_EQ(w[2], 0x10400000u);  // (12 - 8 - 4) / 4
  EXPECT_EQ(w[3], 0x14600001u);  // (20 - 12 - 4) / 4
  EXPECT_EQ(w[4], 0x10400001u);  // (24 - 16 - 4) / 4
  EXPECT_EQ(w[5], 0u);
}

// Symbols and block nodes are never moved as more are made: a reference
// taken early still names the same record after thousands more.
TEST(WriteBack, RecordsStayWhereTheyAre) {
  start();
  const int32_t first = enterlabel(-1);
  Symbol *const s = &sym(first);
  BlockNode *const b = &bb_nodes[0];
  for (int32_t n = 2; n <= 5000; ++n) {
    enterlabel(-n);
    emitnop(1);
    next_block();
  }
  EXPECT_EQ(&sym(first), s);
  EXPECT_EQ(s->idn, -1);
  EXPECT_EQ(sym(enterlabel(-5000)).idn, -5000);
  EXPECT_EQ(&bb_nodes[0], b);
  EXPECT_EQ(bb_nodes.size(), 5000u);
  EXPECT_EQ(bb_nodes[4999].prev, 4998);
  EXPECT_EQ(bb_nodes[1].n_records, 1);
}

TEST(WriteBack, CoprocessorRewriteAndByteOrder) {
  start(true);
  fp_coprocessor = 1;
  emitfpop(madd_s, 32, 34, 36);
  emitloadstore(mlwc1, 32, 0, 29);
  fill_pseudo(13, 2, 0x41, 0, nullptr, nullptr);
  fill_pseudo(16, 1, 0x42, 0, nullptr, nullptr);
  fill_ascii_pseudo("xy", 2, false);
  write_block_in_order(bbindex);
  const std::vector<uint32_t> w = text_words();
  EXPECT_EQ(w[0] >> 26, 18u);
  EXPECT_EQ(w[0] & 0x03ffffffu, 0x46041000u & 0x03ffffffu);  // add.s $f0,$f2,$f4
  EXPECT_EQ(w[1] >> 26, 50u);
  // Instruction words little-endian, the bytes of kinds 13, 16 and 12 as given.
  EXPECT_EQ(plat::ul32(memory[0].bytes), w[0]);
  EXPECT_EQ(std::memcmp(memory[0].bytes + 8, "AABxy", 5), 0);
}

TEST(WriteBack, ChangeBbDropsRelocations) {
  start();
  const int32_t s = enterstp(9);
  emitloadstore(mlw, 4, 0, 28);
  setrld(s, kGpRld, 1);
  emitalui(maddiu, 5, 6, 8);
  setrld(s, kLoRld, 2);
  change_bb(1, 7, 3, 0);  // becomes addu $4,$7,$0
  EXPECT_EQ(pinstruction(1).word, 0x00e02021u);
  EXPECT_EQ(pinstruction(1).opcode, maddu);
  EXPECT_EQ(pinstruction(1).reg2, 7);
  EXPECT_EQ(pinstruction(1).rld_index, 0);
  EXPECT_EQ(rld_list[1].kind, kRldNone);
  change_bb(2, 0, 5, 0);
  EXPECT_EQ(pinstruction(2).word, 0u);
  EXPECT_EQ(pinstruction(2).reg1, 64);
  EXPECT_TRUE(pinstruction(2).op_movable);
  EXPECT_EQ(rld_list[2].kind, kRldNone);
  emitalu3(maddu, 2, 3, 4);
  change_bb(3, 9, 2, 0);  // third register
  EXPECT_EQ(pinstruction(3).word, 0x00691021u);
  change_bb(3, 10, 6, 0);  // destination
  EXPECT_EQ(pinstruction(3).word, 0x00695021u);
  EXPECT_EQ(pinstruction(3).reg1, 10);
  change_bb(3, 10, 3, 0);  // a copy onto itself is a nop
  EXPECT_EQ(pinstruction(3).opcode, mnop);
  emitalu3(maddu, 2, 3, 4);
  change_bb(4, 0, 4, 0x1234);
  EXPECT_EQ(pinstruction(4).word, 0x3c021234u);
  uint32_t word;
  int32_t rld = -1, line = -1, symbol = -1, flags = -1, file = -1;
  get_bb(4, word, rld, line, symbol, flags, file);
  EXPECT_EQ(word, 0x3c021234u);
  EXPECT_EQ(flags, 0);
  fill_pseudo(24, 1, 0, 0, nullptr, nullptr);
  get_bb(5, word, rld, line, symbol, flags, file);
  EXPECT_EQ(word, kPseudoWord);
  EXPECT_EQ(flags, 24);
}

// ---- The flow graph ----

// Closes the blocks and builds the graph and liveness as the traversal does,
// leaving the nodes to look at.
void build_graph() {
  set_closing_record_count(cur_pinst - pinst_first);
  chain_bb(true);
  p2last = plast;
  chain_graph();
  build_bb_graph();
  p2last = -1;
  for (int32_t n = pfirst; n >= 0; n = bb_nodes[size_t(n)].next)
    if (!bb_nodes[size_t(n)].visited) walk_graph(n);
  chain_graph();
  livetime_graph();
}

uint32_t bit(unsigned r) { return 1u << (31 - r); }

TEST(Graph, SuccessorsAndLiveness) {
  start();
  const int32_t L = enterlabel(-1), M = enterlabel(-2);
  emitalui(maddiu, 4, 0, 1);         // block 0
  next_block();
  label(-1);                          // block 1: L
  emitalu3(maddu, 2, 2, 4);
  emitbene(mbne, 2, 5, L, 0);        // backward conditional: L and block 2
  next_block();
  emitnop(1);                         // block 2
  emitbene(mbeq, 0, 0, M, 0);        // b M: one successor
  next_block();
  emitjump(mj, 0, 0x100);            // block 3: j without a label
  next_block();
  label(-2);                          // block 4: M
  emitalu3(maddu, 3, 6, 0);
  emitreg2(mjr, 31, 64);             // jr: no successor
  build_graph();
  ASSERT_EQ(bb_nodes.size(), 5u);
  EXPECT_EQ(bb_nodes[0].succ, 1);
  EXPECT_EQ(bb_nodes[1].succ, 2);
  EXPECT_EQ(bb_nodes[1].succ2, 1);
  EXPECT_EQ(bb_nodes[2].succ, 4);
  EXPECT_EQ(bb_nodes[2].succ2, -1);
  EXPECT_EQ(bb_nodes[3].succ, -1);
  EXPECT_EQ(bb_nodes[3].succ2, -1);
  EXPECT_EQ(bb_nodes[4].succ, -1);
  // $6 is read in block 4 and written nowhere: live into every block that
  // reaches it; $5 is live around the loop; $4 is live into block 1 but
  // written before block 0.
  EXPECT_TRUE(bb_nodes[0].live_in.w[0] & bit(6));
  EXPECT_TRUE(bb_nodes[1].live_in.w[0] & bit(5));
  EXPECT_TRUE(bb_nodes[1].live_out.w[0] & bit(5));
  EXPECT_TRUE(bb_nodes[1].live_in.w[0] & bit(4));
  EXPECT_FALSE(bb_nodes[0].live_in.w[0] & bit(4));
  EXPECT_TRUE(bb_nodes[1].live_in.w[0] & bit(31));  // from jr's return set
  EXPECT_EQ(bb_nodes[3].live_out.w[0], 0xffffffffu);  // j: everything live
}

TEST(Graph, Listings) {
  start();
  const int32_t L = enterlabel(-1);
  label(-1);
  emitbene(mbne, 2, 5, L, 0);
  next_block();
  emitnop(1);
  movableflag = false;
  emitalu3(maddu, 2, 3, 4);
  build_graph();
  xbb_opt = true;
  add_predecessor(1, 0);
  add_predecessor(1, 0);
  CaptureStdout();
  dump_bbchain(0);
  dump_bbchain(1);
  EXPECT_EQ(GetCapturedStdout(),
            "\nBASIC BLOCK: 0x0\nsucessors: [0] = 0x1, [1] = 0x0\npredecessors: \n"
            "\nBASIC BLOCK: 0x1\nsucessors: \npredecessors: 0x0, \n");
  pinst_first = bb_nodes[0].first;
  CaptureStdout();
  dump_bb(2, "before reorganization");
  EXPECT_EQ(GetCapturedStdout(),
            "----- basic block before reorganization -----\n"
            " INST 1: !# 24\n"  // pseudo records carry no movable mark
            " INST 2: bne\t$2,$5,0x0\n");
  pinst_first = bb_nodes[1].first;
  CaptureStdout();
  dump_bb(2, "x");
  EXPECT_EQ(GetCapturedStdout(), "----- basic block x -----\n INST 1: nop\n INST 2: !addu\t$2,$3,$4\n");
}

}  // namespace

namespace {

TEST(Alias, DeclarationsAndReset) {
  start();
  EXPECT_TRUE(noalias(0, 29));
  EXPECT_TRUE(noalias(29, 28));
  EXPECT_FALSE(noalias(29, 29));
  EXPECT_FALSE(noalias(4, 5));
  fill_pseudo(27, 4, 5, 0, nullptr, nullptr);  // .noalias $4,$5
  write_block_in_order(bbindex);
  EXPECT_TRUE(noalias(4, 5));
  EXPECT_TRUE(noalias(5, 4));
  reorg_noalias(0, 5, 4);  // .alias
  EXPECT_FALSE(noalias(4, 5));
  reorg_noalias(1, 4, 5);
  do_init_noalias();  // the next traversal starts afresh
  EXPECT_FALSE(noalias(4, 5));
  EXPECT_TRUE(noalias(28, 0));
}

}  // namespace
