// Instruction processing over small procedures that GNU as assembles: the
// words each input instruction contributes are compared with what GNU as
// makes of the expected converted sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "conv_decode.h"
#include "conv_map.h"
#include "conv_process.h"
#include "conv_post.h"
#include "compact.h"
#include "objfile.h"
#include "platform/mipsinsn.h"
#include "conv_asm.h"
#include "testsupport/oracle.h"
#include "mips_run.h"
#include "tt.h"
#include "unwind.h"

namespace {

std::vector<uint32_t> assemble(const std::vector<std::string> &lines) { return conv_assemble(lines); }

std::string hexword(uint32_t w) {
  char b[24];
  std::snprintf(b, sizeof b, ".word 0x%08x", w);
  return b;
}

struct Process : ::testing::Test {
  obj_file o{};
  scnhdr hdr{};
  conv_section s{};
  std::vector<unsigned char> bytes;
  std::vector<uint32_t> in;

  void SetUp() override {
    fresh();
    reset_conversion();
    reset_process();
    cur_obj = &o;
    o.name = const_cast<char *>("t.o");
  }
  void TearDown() override {
    release_conv_section(&s);
    std::free(o.proc_table);
    reset_conversion();
    reset_process();
    cur_obj = nullptr;
    reset_globals();
  }
  void load(const std::vector<std::string> &lines) {
    in = assemble(lines);
    bytes.assign(4 * in.size(), 0);
    for (size_t i = 0; i < in.size(); ++i) plat::pb32(&bytes[4 * i], in[i]);
    hdr.s_size = int32_t(bytes.size());
    s.p_scnhdr = &hdr;
    s.raw = bytes.data();
    s.type = R_SN_TEXT;
    setup_conv_section(&s);
    start_proc_table(&o);
  }
  // The words of the converted text in order, prologues aside.
  std::vector<uint32_t> emitted() const { return conv_emitted(s); }
  void expect_text(const std::vector<std::string> &want) { expect_conv_text(s, want); }
};

TEST_F(Process, FrameGrowsAndStackDisplacementsMove) {
  load({"addiu $29,$29,-32", "sw $31,20($29)", "lw $8,20($29)", "lw $8,28($29)", "lw $8,-8($29)",
        "lw $8,0x7ff0($29)", "addiu $4,$29,0x7ff4", "addiu $5,$29,8", "lw $31,20($29)", "jr $31",
        "addiu $29,$29,32"});
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 1);
  const proc_entry &p = o.proc_table[0];
  EXPECT_EQ(p.gpoffset, 24);
  EXPECT_EQ(p.frame_size, 32);
  EXPECT_EQ(p.ra_state, RA_SAVED);
  EXPECT_EQ(p.ra_offset, 20);
  EXPECT_EQ(p.ra_inst, 1);
  expect_text({"addiu $29,$29,-48", "sw $28,24($29)", "sw $31,20($29)", "lw $8,20($29)",
               "lw $8,44($29)", "lw $8,8($29)", "addiu $8,$29,16", "lw $8,0x7ff0($8)", "addiu $4,$29,0x7ff4",
               "addiu $4,$4,16", "addiu $5,$29,8", "lw $31,20($29)", "jr $31", "addiu $29,$29,48"});
}

// A store to a word that no displacement reaches 16 bytes higher goes
// through a free register set to sp + 16 (AT: nothing reads it); in a
// delay slot that a branch also enters, the register would be missed on
// that way: refused.
TEST_F(Process, WordsOutOfTheDisplacementsReach) {
  load({"addiu $29,$29,-32", "sw $31,20($29)", "sw $8,0x7ff4($29)", "lw $31,20($29)", "jr $31",
        "addiu $29,$29,32"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,24($29)", "sw $31,20($29)", "addiu $1,$29,16", "sw $8,0x7ff4($1)",
               "lw $31,20($29)", "jr $31", "addiu $29,$29,48"});
  TearDown();
  o = obj_file{};
  s = conv_section{};
  hdr = scnhdr{};
  SetUp();
  load({"addiu $29,$29,-32", "sw $31,20($29)", "beq $4,$0,1f", "nop", "b 2f", "1: lw $8,0x7ff0($29)",
        "2: lw $31,20($29)", "jr $31", "addiu $29,$29,32"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ABI incompatible stack frame instruction sequence in object t.o, procedure at 0x0, "
                     "instruction 0x8fa87ff0: a frame word out of the displacement's reach accessed in a delay "
                     "slot that is also a branch target\n"),
            std::string::npos)
      << err;
}

// A frame within 16 bytes of 32 KB: the allocation and the release take a
// word more for the slot's 16 bytes (before the branch, with the slot's
// store, when the allocation is in a delay slot).
TEST_F(Process, FrameNear32KGrowsByAWordOfItsOwn) {
  load({"addiu $29,$29,-32760", "sw $31,20($29)", "lw $8,32764($29)", "lw $31,20($29)", "jr $31",
        "addiu $29,$29,32760"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-16", "addiu $29,$29,-32760", "sw $28,24($29)", "sw $31,20($29)",
               "addiu $8,$29,16", "lw $8,32764($8)", "lw $31,20($29)", "addiu $29,$29,16", "jr $31",
               "addiu $29,$29,32760"});
  TearDown();
  o = obj_file{};
  s = conv_section{};
  hdr = scnhdr{};
  SetUp();
  load({"b 1f", "addiu $29,$29,-32760", "1: sw $31,28($29)", "lw $31,28($29)", "jr $31",
        "addiu $29,$29,32760"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-16", "addiu $29,$29,-32760", "sw $28,32($29)", hexword(in[0]), "nop",
               "sw $31,28($29)", "lw $31,28($29)", "addiu $29,$29,16", "jr $31", "addiu $29,$29,32760"});
}

TEST_F(Process, AllocationInADelaySlotMovesBeforeTheBranch) {
  load({"bgez $4,1f", "addiu $29,$29,-32", "1: sw $31,28($29)", "lw $31,28($29)", "jr $31",
        "addiu $29,$29,32"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", hexword(in[0]), "nop", "sw $31,28($29)",
               "lw $31,28($29)", "jr $31", "addiu $29,$29,48"});
}

TEST_F(Process, LargeFrameThroughLuiOriSubu) {
  load({"lui $8,1", "ori $8,$8,0x20", "subu $29,$29,$8", "sw $31,16($29)", "lw $31,16($29)",
        "lui $8,1", "ori $8,$8,0x20", "jr $31", "addu $29,$29,$8"});
  process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].frame_size, 0x10020);
  expect_text({"lui $8,1", "ori $8,$8,0x20", "addiu $8,$8,16", "subu $29,$29,$8", "sw $28,20($29)",
               "sw $31,16($29)", "lw $31,16($29)", "lui $8,1", "ori $8,$8,0x20", "addiu $8,$8,16",
               "jr $31", "addu $29,$29,$8"});
}

TEST_F(Process, CallThroughARegisterGoesThroughT9) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "jalr $8", "move $4,$16", "lw $31,28($29)", "jr $31",
        "addiu $29,$29,32"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "nop", "move $4,$16",
               "jalr $8", "addiu $25,$8,0", "lw $28,32($29)", "lw $31,28($29)", "jr $31",
               "addiu $29,$29,48"});
  EXPECT_TRUE(o.proc_table[0].regs_used & (1u << 28));
}

TEST_F(Process, CallThroughT9ReloadsGpOnly) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "lw $25,0($4)", "nop", "jalr $25", "nop",
        "lw $28,0($5)", "lw $31,28($29)", "jr $31", "addiu $29,$29,32"});
  process_instructions(&s);
  // The word after the delay slot names gp: a nop keeps the reload apart.
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "lw $25,0($4)", "nop",
               "jalr $25", "nop", "lw $28,32($29)", "nop", "lw $28,0($5)", "lw $31,28($29)", "jr $31",
               "addiu $29,$29,48"});
}

TEST_F(Process, LoadBeforeJalrReadInTheSlotKeepsItsDelay) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "lw $5,0($6)", "jalr $8", "move $4,$5",
        "lw $31,28($29)", "jr $31", "addiu $29,$29,32"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "lw $5,0($6)", "nop", "nop",
               "move $4,$5", "jalr $8", "addiu $25,$8,0", "lw $28,32($29)", "lw $31,28($29)",
               "jr $31", "addiu $29,$29,48"});
}

// t9 kept across a direct call (gcc's -fipa-ra) waits in the word above the
// gp slot.  Loaded by the word before the call, it gets that load's delay
// before the save.
TEST_F(Process, T9LoadedRightBeforeACallIsSavedAfterItsDelay) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "lhu $25,0($4)", "jal L0", "nop", "addu $2,$2,$25",
        "lw $31,28($29)", "jr $31", "addiu $29,$29,32"});
  process_instructions(&s);
  keep_t9_across_calls(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "lhu $25,0($4)", "nop",
               "sw $25,36($29)", hexword(in[3]), "nop", "lw $28,32($29)", "lw $25,36($29)", "nop",
               "addu $2,$2,$25", "lw $31,28($29)", "jr $31", "addiu $29,$29,48"});
}

// A load into t9 in the call's delay slot runs before the call (with the
// delay the load before it needs), then the save; the slot keeps a nop.  A
// slot that reads the return address the call writes cannot move (and
// computes no value a second run after the call would give again).
TEST_F(Process, T9SetInACallsDelaySlotRunsBeforeTheCall) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "lw $8,0($4)", "jal L0", "lw $25,4($8)", "addu $2,$2,$25",
        "lw $31,28($29)", "jr $31", "addiu $29,$29,32"});
  process_instructions(&s);
  keep_t9_across_calls(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "lw $8,0($4)", "nop",
               "lw $25,4($8)", "nop", "sw $25,36($29)", hexword(in[3]), "nop", "lw $28,32($29)",
               "lw $25,36($29)", "nop", "addu $2,$2,$25", "lw $31,28($29)", "jr $31", "addiu $29,$29,48"});
}

TEST_F(Process, T9SetFromTheReturnAddressInACallsDelaySlotStops) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "jal L0", "addu $25,$31,$0", "addu $2,$2,$25",
        "lw $31,28($29)", "jr $31", "addiu $29,$29,32"});
  process_instructions(&s);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { keep_t9_across_calls(&s); }), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("a call whose delay slot sets t9 that the code needs after the call"), std::string::npos)
      << err;
}

TEST_F(Process, DynamicAllocationRegion) {
  load({"addiu $29,$29,-40", "sw $31,36($29)", "sw $30,32($29)", "addu $30,$29,$0", "subu $29,$29,$4",
        "sw $4,16($30)", "addu $29,$30,$0", "lw $30,32($29)", "lw $31,36($29)", "jr $31",
        "addiu $29,$29,40"});
  process_instructions(&s);
  EXPECT_EQ(alloca_state, ALLOCA_INACTIVE);  // closed at the jr
  EXPECT_EQ(o.proc_table[0].alloca_fp_reg, 30);
  expect_text({"addiu $29,$29,-56", "sw $28,40($29)", "sw $31,36($29)", "sw $30,32($29)",
               "addu $30,$29,$0", "addiu $30,$30,16", "subu $29,$29,$4", "sw $28,24($30)", "sw $4,0($30)",
               "addu $29,$30,$0", "addiu $29,$29,-16", "lw $30,32($29)", "lw $31,36($29)", "jr $31",
               "addiu $29,$29,56"});
}

TEST_F(Process, ProceduresFollowEachReturnUnlessBranchedOver) {
  load({"beq $4,$0,1f", "nop", "jr $31", "nop", "1: addiu $2,$0,1", "jr $31", "nop", "nop",
        "addiu $2,$0,2", "jr $31", "nop"});
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 2);
  EXPECT_EQ(o.proc_table[0].first, 0);
  EXPECT_EQ(o.proc_table[0].furthest_target, 4);
  EXPECT_EQ(o.proc_table[0].furthest_branch, 0);
  EXPECT_EQ(o.proc_table[1].first, 8);  // the padding nop is passed over
  EXPECT_EQ(o.proc_table[1].old_addr, 32u);
  EXPECT_TRUE(chg_is_target(&s.change[4]));
  EXPECT_FALSE(chg_proc_start(&s.change[4]));
}

// gcc's switch with a return in each case: a case after a return that the
// procedure's jump table reaches (jr through a register other than ra and
// t9) goes on in the procedure, its frame displacements corrected as the
// procedure's; a table target by name, and any word after a procedure
// without a table jump, starts a procedure as before.
TEST_F(Process, SwitchCasesAfterAReturnStayInTheProcedure) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "lw $2,0($4)", "nop", "jr $2", "nop",
        "lw $31,28($29)", "jr $31", "addiu $29,$29,32",
        "lw $31,28($29)", "lw $2,40($29)", "jr $31", "addiu $29,$29,32",
        "addiu $2,$0,1", "jr $31", "nop"});
  s.change[9].table_target = 1;
  s.change[13].table_target = 1;
  set_chg_ext_entry(&s.change[13], 1);
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 2);
  EXPECT_FALSE(chg_proc_start(&s.change[9]));
  EXPECT_TRUE(chg_proc_start(&s.change[13]));
  EXPECT_EQ(o.proc_table[1].first, 13);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "lw $2,0($4)", "nop", "jr $2", "nop",
               "lw $31,28($29)", "jr $31", "addiu $29,$29,48",
               "lw $31,28($29)", "lw $2,56($29)", "jr $31", "addiu $29,$29,48",
               "addiu $2,$0,1", "jr $31", "nop"});
  // Without the table jump the word after the return starts a procedure.
  release_conv_section(&s);
  std::free(o.proc_table);
  o.proc_table = nullptr;
  o.num_procs = 0;
  reset_conversion();
  load({"addiu $2,$0,2", "jr $31", "nop", "addiu $2,$0,1", "jr $31", "nop"});
  s.change[3].table_target = 1;
  process_instructions(&s);
  EXPECT_TRUE(chg_proc_start(&s.change[3]));
}

// A tail call through a register with the frame released in its delay
// slot is no jump table's dispatch, whatever the order of the blocks (gcc
// -Os puts a switch's range check after its dispatch, the tail call its
// fall-through): the cases, which the table reaches, run in the frame.
TEST_F(Process, TailCallBeforeATableDispatch) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "sw $16,20($29)", "or $16,$5,$0", "b 3f", "or $2,$4,$0",
        "1: lw $2,0($2)", "nop", "jr $2", "nop", "3: sltiu $4,$2,3", "bnez $4,1b", "sll $2,$2,2",
        "or $25,$16,$0", "lw $31,28($29)", "lw $16,20($29)", "jr $25", "addiu $29,$29,32", "b 4f",
        "addiu $5,$0,1", "addiu $5,$0,2", "4: jalr $16", "or $4,$0,$0", "lw $31,28($29)", "lw $16,20($29)",
        "jr $31", "addiu $29,$29,32"});
  s.change[0].sym_proc = SYM_START;
  for (int k = 1; k < 27; ++k) s.change[k].sym_proc = SYM_INSIDE;
  s.change[18].table_target = s.change[20].table_target = 1;
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 1);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "sw $16,20($29)", "or $16,$5,$0",
               hexword(in[4]), "or $2,$4,$0", "lw $2,0($2)", "nop", "jr $2", "nop", "sltiu $4,$2,3",
               hexword(in[11]), "sll $2,$2,2", "or $25,$16,$0", "lw $31,28($29)", "lw $16,20($29)", "jr $25",
               "addiu $29,$29,48", hexword(in[18]), "addiu $5,$0,1", "addiu $5,$0,2", "nop", "or $4,$0,$0",
               "jalr $16", "addiu $25,$16,0", "lw $28,32($29)", "lw $31,28($29)", "lw $16,20($29)", "jr $31",
               "addiu $29,$29,48"});
}

TEST_F(Process, BranchToAnAddressTakenEntryNeedsGp) {
  load({"bal 1f", "nop", "jr $31", "nop", "1: jr $31", "nop"});
  set_chg_proc_start(&s.change[4], 1);
  set_chg_addr_taken(&s.change[4], 1);
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 2);
  EXPECT_TRUE(o.proc_table[0].needs_gp);
  EXPECT_EQ(o.proc_table[0].furthest_target, -1);  // a call reaches no further
  EXPECT_TRUE(o.proc_table[0].regs_used & (1u << 31));
  EXPECT_TRUE(o.proc_table[1].addr_taken);
}

TEST_F(Process, SyscallIsATargetAndUsesArgumentRegisters) {
  load({"addiu $2,$0,4001", "syscall", "jr $31", "nop"});
  process_instructions(&s);
  EXPECT_TRUE(chg_is_target(&s.change[1]));
  EXPECT_EQ(o.proc_table[0].regs_used & 0xf4u, 0xf4u);  // $2, $4-$7
  EXPECT_EQ(o.proc_table[0].gpoffset, -1);
}

// A frame released before the walk has seen it allocated: what lies between
// is not followed, so the link ends, naming the object and the procedure.
TEST_F(Process, ReleaseWithoutAllocationStops) {
  load({"addiu $29,$29,32", "jr $31", "nop"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot picify routine which increments sp and doesn't decrment it in object t.o, "
                     "procedure at 0x0\n"),
            std::string::npos)
      << err;
}

// A second allocation right after the first and the saves it makes room
// for (gcc's frames of more than 32 KB): one frame of their sum, the gp
// slot above the saves, reached from the final sp through gp.
TEST_F(Process, FrameMadeInTwoStepsIsOneFrame) {
  load({"addiu $29,$29,-32752", "sw $31,32748($29)", "sw $16,32744($29)", "addiu $29,$29,-112", "jalr $8",
        "nop", "lw $8,16($29)", "addiu $29,$29,112", "lw $31,32748($29)", "lw $16,32744($29)", "jr $31",
        "addiu $29,$29,32752"});
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 1);
  const proc_entry &p = o.proc_table[0];
  EXPECT_EQ(p.frame_size, 32864);
  EXPECT_EQ(p.gpoffset, 32864);
  EXPECT_EQ(p.part2, 112);
  // 32864 = 0x10000 - 32672.
  expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $31,32748($29)", "sw $16,32744($29)",
               "addiu $29,$29,-112", "nop", "jalr $8", "addiu $25,$8,0", "lui $28,1", "addu $28,$28,$29",
               "lw $28,-32672($28)", "lw $8,16($29)", "addiu $29,$29,112", "lw $31,32748($29)",
               "lw $16,32744($29)", "addiu $29,$29,16", "jr $31", "addiu $29,$29,32752"});
}

// The same unoptimised: through a frame pointer, sp back from it by the
// second step; and in a procedure that saves no return address (the slot
// goes to the top all the same).
TEST_F(Process, FrameMadeInTwoStepsWithAFramePointer) {
  load({"addiu $29,$29,-32752", "sw $31,32748($29)", "sw $30,32744($29)", "addiu $29,$29,-112",
        "addu $30,$29,$0", "sw $0,16($30)", "addiu $29,$30,112", "lw $31,32748($29)", "lw $30,32744($29)",
        "addiu $29,$29,32752", "jr $31", "nop"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $31,32748($29)", "sw $30,32744($29)",
               "addiu $29,$29,-112", "addu $30,$29,$0", "sw $0,16($30)", "addiu $29,$30,112",
               "lw $31,32748($29)", "lw $30,32744($29)", "addiu $29,$29,16", "addiu $29,$29,32752", "jr $31",
               "nop"});
}

TEST_F(Process, FrameMadeInTwoStepsWithoutReturnAddress) {
  load({"addiu $29,$29,-32752", "sw $30,32748($29)", "addiu $29,$29,-56", "sw $4,16($29)",
        "addiu $29,$29,56", "lw $30,32748($29)", "jr $31", "addiu $29,$29,32752"});
  process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].gpoffset, 32808);
  expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $30,32748($29)", "addiu $29,$29,-56",
               "sw $4,16($29)", "addiu $29,$29,56", "lw $30,32748($29)", "addiu $29,$29,16", "jr $31",
               "addiu $29,$29,32752"});
}

// The return address saved below the second step: the slot goes to the top
// too, not next to it (where it would lie among the second step's words).
TEST_F(Process, FrameMadeInTwoStepsReturnAddressSavedBelow) {
  load({"addiu $29,$29,-32752", "sw $16,32744($29)", "addiu $29,$29,-112", "sw $31,100($29)",
        "lw $31,100($29)", "lw $16,32000($29)", "lui $8,1", "ori $8,$8,0x8000", "addu $8,$8,$29", "lw $4,0($8)",
        "addiu $29,$29,112", "jr $31", "addiu $29,$29,32752"});
  process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].gpoffset, 32864);
  // 0x18000 = 98304: past the frame (32864), an argument's word, 16 more.
  expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $16,32744($29)", "addiu $29,$29,-112",
               "sw $31,100($29)", "lw $31,100($29)", "lw $16,32000($29)", "lui $8,1", "ori $8,$8,0x8000",
               "addu $8,$8,$29", "addiu $8,$8,16", "lw $4,0($8)", "addiu $29,$29,112", "addiu $29,$29,16",
               "jr $31", "addiu $29,$29,32752"});
}

// A large index whose high half another register holds (gcc's lui v1;
// ori v0,v1,...): past the frame, an argument's word, 16 more.
TEST_F(Process, FrameMadeInTwoStepsIndexFromAnotherRegister) {
  load({"addiu $29,$29,-32752", "sw $31,32748($29)", "addiu $29,$29,-112", "lui $16,1", "ori $8,$16,0x10",
        "addu $8,$8,$29", "sw $4,0($8)", "addiu $29,$29,112", "lw $31,32748($29)", "jr $31",
        "addiu $29,$29,32752"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $31,32748($29)", "addiu $29,$29,-112",
               "lui $16,1", "ori $8,$16,0x10", "addu $8,$8,$29", "addiu $8,$8,16", "sw $4,0($8)",
               "addiu $29,$29,112", "lw $31,32748($29)", "addiu $29,$29,16", "jr $31", "addiu $29,$29,32752"});
}

// A frame made in two steps reached by a large constant index that the
// code sets on every way into the addu (in a branch's delay slot and on
// the fall-through, or another constant by the way in, each an argument's
// word): past the frame, 16 more.  An index that is an argument is an
// array's, within the frame.  The second step's size written as addiu
// from $0 (li) is a size as lui and ori are.
TEST_F(Process, FrameMadeInTwoStepsIndexByEveryWayIn) {
  for (const char *other : {"ori $2,$0,0x9c58", "ori $2,$0,0x9c5c"}) {
    SCOPED_TRACE(other);
    TearDown();
    o = obj_file{};
    s = conv_section{};
    hdr = scnhdr{};
    SetUp();
    load({"addiu $29,$29,-32752", "sw $31,32748($29)", "addiu $29,$29,-7272", "beqz $4,1f",
          "ori $2,$0,0x9c58", "lw $5,16($29)", other, "1: addu $2,$2,$29", "lw $2,0($2)", "addiu $29,$29,7272",
          "lw $31,32748($29)", "jr $31", "addiu $29,$29,32752"});
    process_instructions(&s);
    // 40024 = 0x9c58: the slot at the frame's top, the arguments above.
    EXPECT_EQ(o.proc_table[0].gpoffset, 40024);
    expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $31,32748($29)", "addiu $29,$29,-7272",
                 hexword(in[3]), "ori $2,$0,0x9c58", "lw $5,16($29)", other, "addu $2,$2,$29", "addiu $2,$2,16",
                 "lw $2,0($2)", "addiu $29,$29,7272", "lw $31,32748($29)", "addiu $29,$29,16", "jr $31",
                 "addiu $29,$29,32752"});
  }
  TearDown();
  o = obj_file{};
  s = conv_section{};
  hdr = scnhdr{};
  SetUp();
  load({"addiu $29,$29,-32752", "sw $31,32748($29)", "sw $17,32744($29)", "addiu $3,$0,7248",
        "subu $29,$29,$3", "or $17,$5,$0", "bal L0", "addiu $4,$29,16", "addu $5,$29,$17", "lb $2,16($5)",
        "addiu $3,$0,7248", "addu $29,$29,$3", "lw $17,32744($29)", "lw $31,32748($29)", "jr $31",
        "addiu $29,$29,32752"});
  process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].part2, 7248);
  expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $31,32748($29)", "sw $17,32744($29)",
               "addiu $3,$0,7248", "subu $29,$29,$3", "or $17,$5,$0", hexword(in[6]), "addiu $4,$29,16",
               "lui $28,1", "addu $28,$28,$29", "lw $28,-25536($28)", "addu $5,$29,$17", "lb $2,16($5)",
               "addiu $3,$0,7248", "addu $29,$29,$3", "lw $17,32744($29)", "lw $31,32748($29)",
               "addiu $29,$29,16", "jr $31", "addiu $29,$29,32752"});
}

// gcc without optimisation reaches a large frame's arguments as an
// address low in the frame plus a large constant, the base still in its
// register at a later call: the base points at a local and stays, the sum
// points at an argument's word and moves.
TEST_F(Process, FrameAddressAndTheSumsFormedFromIt) {
  load({"addiu $29,$29,-32752", "sw $31,32748($29)", "sw $30,32744($29)", "lui $3,1", "ori $3,$3,0x6d8",
        "subu $29,$29,$3", "or $30,$29,$0", "lui $2,1", "ori $3,$2,0x86c0", "addiu $7,$30,8", "addu $3,$3,$7",
        "sw $4,0($3)", "bal L0", "nop", "lui $8,1", "ori $8,$8,0x6d8", "addu $29,$30,$8", "lw $31,32748($29)",
        "lw $30,32744($29)", "addiu $29,$29,32752", "jr $31", "nop"});
  process_instructions(&s);
  // 100040 = 0x186c8: the slot at the frame's top, the first argument there.
  EXPECT_EQ(o.proc_table[0].gpoffset, 100040);
  expect_text({"addiu $29,$29,-32768", "sw $28,32752($29)", "sw $31,32748($29)", "sw $30,32744($29)",
               "lui $3,1", "ori $3,$3,0x6d8", "subu $29,$29,$3", "or $30,$29,$0", "lui $2,1", "ori $3,$2,0x86c0",
               "addiu $7,$30,8", "addu $3,$3,$7", "addiu $3,$3,16", "sw $4,0($3)", hexword(in[12]), "nop",
               "lui $28,2", "addu $28,$28,$29", "lw $28,-31032($28)", "lui $8,1", "ori $8,$8,0x6d8",
               "addu $29,$30,$8", "lw $31,32748($29)", "lw $30,32744($29)", "addiu $29,$29,16",
               "addiu $29,$29,32752", "jr $31", "nop"});
}

// Frames made in two steps the conversion cannot follow soundly.
TEST_F(Process, FrameMadeInTwoStepsRefused) {
  struct Case {
    std::vector<std::string> code;
    const char *why;
  };
  const Case cases[] = {
      // A call while sp stands between the steps of the release.
      {{"addiu $29,$29,-32752", "sw $31,32748($29)", "addiu $29,$29,-112", "addiu $29,$29,112", "jalr $8",
        "nop", "lw $31,32748($29)", "jr $31", "addiu $29,$29,32752"},
       "instruction 0x100f809: a call while sp stands between the two steps of its frame"},
      // The release's first step is not the allocation's second.
      {{"addiu $29,$29,-32752", "sw $31,32748($29)", "addiu $29,$29,-112", "addiu $29,$29,100", "jr $31",
        "nop"},
       "instruction 0x27bd0064: a write to sp changes the frame's size"},
      // A large index set as a constant on one way and loaded on another
      // that joins it.
      {{"addiu $29,$29,-32752", "sw $31,32748($29)", "addiu $29,$29,-112", "lui $8,1", "bne $4,$0,1f",
        "ori $8,$8,0x10", "lw $8,0($5)", "nop", "1: addu $8,$8,$29", "sw $4,0($8)", "jr $31", "nop"},
       "instruction 0x11d4021: sp plus an index not known in a frame made in two steps"},
      // Constants on either side of the gp slot by the way in.
      {{"addiu $29,$29,-32752", "sw $31,32748($29)", "addiu $29,$29,-112", "lui $8,1", "bne $4,$0,1f",
        "ori $8,$8,0x10", "addiu $8,$0,16", "1: addu $8,$8,$29", "sw $4,0($8)", "jr $31", "nop"},
       "instruction 0x11d4021: sp plus an index used on both sides of the gp slot"},
  };
  for (const Case &c : cases) {
    TearDown();
    o = obj_file{};
    s = conv_section{};
    hdr = scnhdr{};
    SetUp();
    load(c.code);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1) << c.why;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("ABI incompatible stack frame instruction sequence in object t.o, "
                                   "procedure at 0x0, ") + c.why + "\n"),
              std::string::npos)
        << err;
  }
}

// gcc (its -fipa-ra) keeps a large frame's release size in a temporary
// across the call of a procedure of the same file whose code it sees leave
// that register alone.  The size is known after the call where the callee,
// what it calls or jumps to and the procedure it may run on into never write
// the register; where one of them does, or calls what the object does not
// show, it is not, and the release is refused.
TEST_F(Process, ReleaseSizeKeptAcrossACallOfTheFile) {
  const std::vector<std::string> caller = {
      /*0*/ "lui $3,1", "addiu $29,$29,-32752", "ori $3,$3,0x6c8", "sw $31,32748($29)", "sw $16,32744($29)",
      /*5*/ "subu $29,$29,$3", "addiu $16,$29,16", "sb $0,0($16)", "lui $8,1", "bal 9f",
      /*10*/ "ori $8,$8,0x6c8", "addu $29,$29,$8", "lw $31,32748($29)", "lw $16,32744($29)", "jr $31",
      /*15*/ "addiu $29,$29,32752"};
  struct Case {
    std::vector<std::string> callees;  // "9:" enters the first, "8:" a second
    bool kept;
  };
  const Case cases[] = {
      {{"9: lui $3,0", "lw $2,0($3)", "nop", "addiu $2,$2,1", "jr $31", "sw $2,0($3)"}, true},
      // t0 written in the return's delay slot.
      {{"9: lui $3,0", "jr $31", "ori $8,$0,5"}, false},
      // A call through a register.
      {{"9: addiu $29,$29,-24", "sw $31,20($29)", "jalr $25", "nop", "lw $31,20($29)", "jr $31",
        "addiu $29,$29,24"},
       false},
      // A call of a procedure of the file: leaving t0 alone, writing it.
      {{"9: addiu $29,$29,-24", "sw $31,20($29)", "bal 8f", "nop", "lw $31,20($29)", "jr $31",
        "addiu $29,$29,24", "8: addiu $2,$0,1", "jr $31", "nop"},
       true},
      {{"9: addiu $29,$29,-24", "sw $31,20($29)", "bal 8f", "nop", "lw $31,20($29)", "jr $31",
        "addiu $29,$29,24", "8: addiu $8,$0,1", "jr $31", "nop"},
       false},
      // A jump into one that writes t0; running on into it; ending before it.
      {{"9: b 8f", "addiu $2,$0,1", "8: jr $31", "addiu $8,$0,3"}, false},
      {{"9: addiu $2,$0,1", "8: jr $31", "addiu $8,$0,3"}, false},
      {{"9: jr $31", "nop", "8: jr $31", "addiu $8,$0,3"}, true},
  };
  for (const Case &c : cases) {
    TearDown();
    o = obj_file{};
    s = conv_section{};
    hdr = scnhdr{};
    SetUp();
    std::vector<std::string> code = caller;
    code.insert(code.end(), c.callees.begin(), c.callees.end());
    load(code);
    const int n = int(code.size());
    for (int k = 0; k < n; ++k) {
      const bool start = k == 0 || code[size_t(k)].rfind("9:", 0) == 0 || code[size_t(k)].rfind("8:", 0) == 0;
      s.change[k].sym_proc = start ? SYM_START : SYM_INSIDE;
      if (start) set_chg_proc_start(&s.change[k], 1);
    }
    const std::string what = c.callees[0] + " ... " + c.callees.back();
    ::testing::internal::CaptureStderr();
    const int st = exit_status([&] { process_instructions(&s); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (!c.kept) {
      EXPECT_EQ(st, 1) << what;
      EXPECT_NE(err.find("ABI incompatible stack frame instruction sequence in object t.o, procedure at 0x0, "
                         "instruction 0x3a8e821: a write to sp changes the frame's size\n"),
                std::string::npos)
          << what << ": " << err;
      continue;
    }
    ASSERT_EQ(st, -1) << what << ": " << err;
    // 67272 = 0x106c8; the slot above the return address, at the first
    // step's top: 32752 + 67272.
    EXPECT_EQ(o.proc_table[0].part2, 67272) << what;
    EXPECT_EQ(o.proc_table[0].gpoffset, 100024) << what;
    std::vector<std::string> want = {
        "lui $3,1", "addiu $29,$29,-32768", "sw $28,32752($29)", "ori $3,$3,0x6c8", "sw $31,32748($29)",
        "sw $16,32744($29)", "subu $29,$29,$3", "addiu $16,$29,16", "sb $0,0($16)", "lui $8,1", hexword(in[9]),
        "ori $8,$8,0x6c8", "lui $28,2", "addu $28,$28,$29", "lw $28,-31048($28)", "addu $29,$29,$8",
        "lw $31,32748($29)", "lw $16,32744($29)", "addiu $29,$29,16", "jr $31", "addiu $29,$29,32752"};
    // The caller's words (the callees' follow).
    const std::vector<uint32_t> w = assemble(want), got = emitted();
    ASSERT_GE(got.size(), w.size());
    for (size_t k = 0; k < w.size(); ++k) EXPECT_EQ(got[k], w[k]) << what << ": word " << k << ", " << want[k];
  }
}

// Landing pads: the unwinder enters one from inside a call its call site
// covers, with the frame as at that call, wherever the pad lies.  A frame
// word above the gp slot that a pad reads moves with the frame (28 -> 44)
// also where the words before the pad in the layout run without the frame:
// after a quick return made before the frame, and before the frame's
// making (gcc's reordered blocks).  A pad that calls with different frames
// name is refused.
TEST_F(Process, LandingPadsTakeTheFrameOfTheirCalls) {
  struct Case {
    std::vector<std::string> code;
    int pad;
    std::vector<int> calls;  // the calls whose sites name the pad
    const char *refusal;
  };
  const Case cases[] = {
      {{/*0*/ "beqz $4,1f", "nop", "addiu $29,$29,-32", "sw $31,20($29)", "sw $4,28($29)",
        /*5*/ "jal 0", "nop", "lw $31,20($29)", "addiu $29,$29,32", "jr $31",
        /*10*/ "nop", "1: jr $31", "move $2,$0", "lw $4,28($29)", "jal 0",
        /*15*/ "nop"},
       13,
       {5},
       nullptr},
      {{/*0*/ "b 8f", "nop", "lw $4,28($29)", "jal 0", "nop",
        /*5*/ "7: lw $31,20($29)", "jr $31", "addiu $29,$29,32", "8: addiu $29,$29,-32", "sw $31,20($29)",
        /*10*/ "sw $4,28($29)", "jal 0", "nop", "b 7b", "nop"},
       2,
       {11},
       nullptr},
      {{/*0*/ "addiu $29,$29,-32", "sw $31,20($29)", "jal 0", "nop", "lw $31,20($29)",
        /*5*/ "addiu $29,$29,32", "jal 0", "nop", "lw $4,28($29)", "jal 0",
        /*10*/ "nop"},
       8,
       {2, 6},
       "instruction 0x8fa4001c: a landing pad entered with frames of different sizes"},
  };
  for (const Case &c : cases) {
    TearDown();
    o = obj_file{};
    s = conv_section{};
    hdr = scnhdr{};
    SetUp();
    load(c.code);
    s.change[0].sym_proc = SYM_START;
    for (size_t k = 1; k < c.code.size(); ++k) s.change[k].sym_proc = SYM_INSIDE;
    s.change[c.pad].landing_pad = 1;
    set_chg_is_target(&s.change[c.pad], 1);
    // Each site covers its call and the delay slot, where the return
    // address less one lies.
    for (int k : c.calls) unwind_note_landing_site(&s, 4 * uint64_t(k), 4 * uint64_t(k) + 8, c.pad);
    ::testing::internal::CaptureStderr();
    const int st = exit_status([&] { process_instructions(&s); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    reset_unwind();
    if (c.refusal) {
      EXPECT_EQ(st, 1) << c.refusal;
      EXPECT_NE(err.find(std::string("ABI incompatible stack frame instruction sequence in object t.o, "
                                     "procedure at 0x0, ") + c.refusal + "\n"),
                std::string::npos)
          << err;
      continue;
    }
    ASSERT_EQ(st, -1) << "pad " << c.pad << ": " << err;
    EXPECT_EQ(o.num_procs, 1);
    EXPECT_EQ(o.proc_table[0].gpoffset, 24);
    EXPECT_EQ(get_inst(&s, c.pad), assemble({"lw $4,44($29)"})[0]) << "pad " << c.pad;
  }
}

// gcc's block reordering: the quick way returns without a frame, the block
// that frees the frame comes first, the frame's words next, and the block
// that makes the frame last.  Words of the frame before its making are
// corrected as inside it; the words without a frame stay as they are, also
// where they lie after the frame's making.
TEST_F(Process, FrameMadeByTheLastBlockOfALeaf) {
  load({"blez $5,3f", "nop", "b 4f", "nop", "1: lw $16,0($29)", "jr $31", "addiu $29,$29,8",
        "2: lw $8,24($29)", "b 1b", "addu $2,$16,$8", "4: addiu $29,$29,-8", "sw $16,0($29)", "b 2b",
        "move $16,$4", "3: lw $2,16($29)", "jr $31", "nop"});
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 1);
  EXPECT_EQ(o.proc_table[0].gpoffset, 0);
  EXPECT_EQ(o.proc_table[0].frame_size, 8);
  expect_text({hexword(in[0]), "nop", hexword(in[2]), "nop", "lw $16,16($29)", "jr $31", "addiu $29,$29,24",
               "lw $8,40($29)", hexword(in[8]), "addu $2,$16,$8", "addiu $29,$29,-24", "sw $28,0($29)",
               "sw $16,16($29)", hexword(in[12]), "move $16,$4", "lw $2,16($29)", "jr $31", "nop"});
}

// The same in a procedure that calls: the gp slot goes next to the return
// address that the flow finds saved in the last block, gp comes back after
// the call made inside the frame, the words under the slot (outgoing
// arguments) keep their offsets and those above it (the caller's home area)
// move.
TEST_F(Process, FrameMadeByTheLastBlockOfAProcedureThatCalls) {
  load({"bgtz $5,5f", "nop", "jr $31", "addiu $2,$0,-1", "1: lw $31,20($29)", "jr $31", "addiu $29,$29,24",
        "2: sw $4,24($29)", "bal L0", "nop", "lw $4,16($29)", "b 1b", "nop", "5: addiu $29,$29,-24",
        "sw $31,20($29)", "b 2b", "sw $5,16($29)"});
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 1);
  const proc_entry &p = o.proc_table[0];
  EXPECT_EQ(p.gpoffset, 24);
  EXPECT_EQ(p.ra_inst, 14);
  expect_text({hexword(in[0]), "nop", "jr $31", "addiu $2,$0,-1", "lw $31,20($29)", "jr $31", "addiu $29,$29,40",
               "sw $4,40($29)", hexword(in[8]), "nop", "lw $28,24($29)", "lw $4,16($29)", hexword(in[11]), "nop",
               "addiu $29,$29,-40", "sw $28,24($29)", "sw $31,20($29)", hexword(in[15]), "sw $5,16($29)"});
}

// A call without a frame does not return (the return address is gone), and
// a call inside the frame may not return either: the words after them belong
// to the ways that reach them otherwise.
TEST_F(Process, CallsThatDoNotReturnLeaveTheFrameToOtherWays) {
  load({"bnez $4,2f", "nop", "jal L0", "nop", "1: lw $31,20($29)", "jr $31", "addiu $29,$29,24",
        "2: addiu $29,$29,-24", "sw $31,20($29)", "b 1b", "sw $4,24($29)"});
  process_instructions(&s);
  expect_text({hexword(in[0]), "nop", hexword(in[2]), "nop", "lw $31,20($29)", "jr $31", "addiu $29,$29,40",
               "addiu $29,$29,-40", "sw $28,24($29)", "sw $31,20($29)", hexword(in[9]), "sw $4,40($29)"});

  release_conv_section(&s);
  std::free(o.proc_table);
  o.proc_table = nullptr;
  o.num_procs = 0;
  reset_conversion();
  load({"beqz $4,2f", "nop", "addiu $29,$29,-24", "sw $31,20($29)", "jal L0", "nop", "2: lw $2,16($29)",
        "jr $31", "nop"});
  process_instructions(&s);
  expect_text({hexword(in[0]), "nop", "addiu $29,$29,-40", "sw $28,24($29)", "sw $31,20($29)", hexword(in[4]),
               "nop", "lw $28,24($29)", "lw $2,16($29)", "jr $31", "nop"});
}

// A way that frees a frame it never made, and two ways meeting with frames
// of different sizes, whatever the order of the code: the link ends,
// naming the object and the procedure.
TEST_F(Process, InconsistentFramesStop) {
  const std::vector<std::vector<std::string>> cases = {
      {"bnez $8,1f", "nop", "addiu $29,$29,-24", "sw $31,20($29)", "lw $31,20($29)", "1: jr $31",
       "addiu $29,$29,24"},
      {"bgez $4,1f", "nop", "b 2f", "addiu $29,$29,-24", "1: addiu $29,$29,-32", "2: lw $2,16($29)", "jr $31",
       "addiu $29,$29,24"},
  };
  for (const auto &c : cases) {
    release_conv_section(&s);
    std::free(o.proc_table);
    o.proc_table = nullptr;
    o.num_procs = 0;
    reset_conversion();
    load(c);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1) << c[0];
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot picify routine which increments sp and doesn't decrment it in object t.o, "
                       "procedure at 0x0\n"),
              std::string::npos)
        << err;
  }
}

// A frame allocated twice with a frame word's address given away in
// between is no frame made in two steps.
TEST_F(Process, FrameAllocatedTwiceIsNotFollowed) {
  load({"addiu $29,$29,-32", "addiu $5,$29,8", "addiu $29,$29,-16", "jr $31", "nop"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ABI incompatible stack frame instruction sequence in object t.o, procedure at 0x0, "
                     "instruction 0x27bdfff0: a write to sp changes the frame's size\n"),
            std::string::npos)
      << err;
}

TEST_F(Process, TracingShowsTheFailedCheck) {
  v_filename = "ALL";
  load({"addiu $29,$29,-32", "addiu $5,$29,8", "addiu $29,$29,-16", "jr $31", "nop"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("assertion failed: p->sp_state == BEFORE_SP_CHANGED at conv_process.cpp line "),
            std::string::npos)
      << err;
}

TEST_F(Process, SpCopyWithoutACallStops) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "addu $8,$29,$0", "lw $31,28($29)", "jr $31",
        "addiu $29,$29,32"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("assertion failed: FALSE at conv_process.cpp line "),
            std::string::npos);
}

TEST_F(Process, ArgumentBlockThroughASpCopyStaysPut) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "addu $8,$29,$0", "sw $4,16($8)", "jalr $9", "nop",
        "lw $31,28($29)", "jr $31", "addiu $29,$29,32"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "addu $8,$29,$0", "sw $4,16($8)",
               "nop", "jalr $9", "addiu $25,$9,0", "lw $28,32($29)", "lw $31,28($29)", "jr $31",
               "addiu $29,$29,48"});
}

// gcc without optimisation keeps a frame pointer, copied from sp with or
// (addu in older compilers) once the frame is allocated: it holds the grown
// frame, so what goes through it moves as through sp, and sp taken back
// from it needs nothing.  Reloaded from the stack, it is no longer followed.
TEST_F(Process, FramePointerMovesAsSp) {
  for (const char *copy : {"or $30,$29,$0", "addu $30,$29,$0", "or $30,$0,$29"}) {
    SCOPED_TRACE(copy);
    load({"addiu $29,$29,-32", "sw $31,28($29)", "sw $30,24($29)", copy, "sw $4,32($30)",
          "sw $0,16($30)", "lw $2,32($30)", "addiu $3,$30,36", "or $29,$30,$0", "lw $31,28($29)",
          "lw $30,24($29)", "lw $5,40($30)", "jr $31", "addiu $29,$29,32"});
    process_instructions(&s);
    EXPECT_EQ(o.proc_table[0].gpoffset, 32);
    expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "sw $30,24($29)", copy,
                 "sw $4,48($30)", "sw $0,16($30)", "lw $2,48($30)", "addiu $3,$30,52", "or $29,$30,$0",
                 "lw $31,28($29)", "lw $30,24($29)", "lw $5,40($30)", "jr $31", "addiu $29,$29,48"});
    release_conv_section(&s);
    std::free(o.proc_table);
    o.proc_table = nullptr;
    o.num_procs = 0;
    reset_conversion();
  }
  // A leaf stores no return address: every displacement moves.
  load({"addiu $29,$29,-16", "sw $30,12($29)", "or $30,$29,$0", "sw $4,16($30)", "lw $2,0($30)",
        "or $29,$30,$0", "lw $30,12($29)", "jr $31", "addiu $29,$29,16"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-32", "sw $28,0($29)", "sw $30,28($29)", "or $30,$29,$0", "sw $4,32($30)",
               "lw $2,16($30)", "or $29,$30,$0", "lw $30,28($29)", "jr $31", "addiu $29,$29,32"});
}

// The frame pointer is followed along the flow, not the layout: gcc lays
// out an early return's epilogue (sp back from s8, s8 reloaded) before a
// block that a branch reaches with s8 still a copy of sp, and the words
// there move as those before the epilogue (the second one a local's
// address given to a call).
TEST_F(Process, FramePointerFollowedAlongTheFlow) {
  load({"addiu $29,$29,-24", "sw $31,20($29)", "sw $30,16($29)", "or $30,$29,$0", "sw $4,24($30)",
        "lw $2,0($5)", "nop", "bnez $2,1f", "nop", "lw $4,24($30)", "2: or $29,$30,$0", "lw $31,20($30)",
        "lw $30,16($29)", "jr $31", "addiu $29,$29,24", "1: bal L0", "addiu $4,$30,24", "lw $2,24($30)",
        "b 2b", "nop"});
  process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].gpoffset, 24);
  expect_text({"addiu $29,$29,-40", "sw $28,24($29)", "sw $31,20($29)", "sw $30,16($29)", "or $30,$29,$0",
               "sw $4,40($30)", "lw $2,0($5)", "nop", hexword(in[7]), "nop", "lw $4,40($30)", "or $29,$30,$0",
               "lw $31,20($30)", "lw $30,16($29)", "jr $31", "addiu $29,$29,40", hexword(in[15]),
               "addiu $4,$30,40", "lw $28,24($29)", "lw $2,40($30)", hexword(in[18]), "nop"});
}

// s8 copied from sp in a branch's delay slot holds the copy on both ways:
// sp taken back from it where the branch goes (a tail call's epilogue,
// the frame released in the jump's delay slot) keeps the frame's size.
TEST_F(Process, FramePointerSetInADelaySlot) {
  load({"addiu $29,$29,-8", "sw $30,4($29)", "bnez $2,1f", "or $30,$29,$0", "or $29,$30,$0", "lw $30,4($29)",
        "jr $31", "addiu $29,$29,8", "1: or $29,$30,$0", "lw $30,4($29)", "j 2f", "addiu $29,$29,8",
        "2: jr $31", "nop"});
  s.change[0].sym_proc = SYM_START;
  for (int k = 1; k < 12; ++k) s.change[k].sym_proc = SYM_INSIDE;
  s.change[12].sym_proc = SYM_START;
  set_chg_proc_start(&s.change[12], 1);
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 2);
  // A leaf: the slot at the frame's bottom, every word above it.
  expect_text({"addiu $29,$29,-24", "sw $28,0($29)", "sw $30,20($29)", hexword(in[2]), "or $30,$29,$0",
               "or $29,$30,$0", "lw $30,20($29)", "jr $31", "addiu $29,$29,24", "or $29,$30,$0",
               "lw $30,20($29)", hexword(in[10]), "addiu $29,$29,24", "jr $31", "nop"});
}

// A frame pointer that holds sp on one way into a word and not on the
// other may not stand for sp there: sp taken back from it, or a frame
// word reached through it, ends the link.
TEST_F(Process, FramePointerOnSomeWaysOnlyStops) {
  struct Case {
    std::vector<std::string> code;
    const char *why;
  };
  const Case cases[] = {
      {{"addiu $29,$29,-8", "sw $30,4($29)", "beqz $4,1f", "nop", "or $30,$29,$0", "1: or $29,$30,$0",
        "lw $30,4($29)", "jr $31", "addiu $29,$29,8"},
       "instruction 0x3c0e825: sp taken back from a frame pointer that holds sp on some ways only"},
      {{"addiu $29,$29,-8", "sw $30,4($29)", "beqz $4,1f", "nop", "or $30,$29,$0", "1: lw $2,0($30)",
        "lw $30,4($29)", "jr $31", "addiu $29,$29,8"},
       "instruction 0x8fc20000: the frame pointer read where it holds sp on some ways in and not on others"},
  };
  for (const Case &c : cases) {
    TearDown();
    o = obj_file{};
    s = conv_section{};
    hdr = scnhdr{};
    SetUp();
    load(c.code);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1) << c.why;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("ABI incompatible stack frame instruction sequence in object t.o, "
                                   "procedure at 0x0, ") + c.why + "\n"),
              std::string::npos)
        << err;
  }
}

// sp read as a value in a procedure whose frame is fixed is no frame change.
// In a leaf the gp slot takes the bottom of the frame, so the frame's word 0
// (the value of sp) moved up by 16: a difference with sp is corrected after
// the subu, any other reader takes sp + 16 from a free register (AT, t6, t7
// in turn, t9 kept for calls).  With ra saved first the slot goes on top and
// the values stay.
TEST_F(Process, SpReadAsAValue) {
  const std::vector<std::string> body = {"sw $29,16($29)", "subu $2,$2,$29", "subu $3,$29,$4",
                                         "sltu $5,$29,$4", "bne $29,$6,1f", "nop", "1: jr $31",
                                         "addiu $29,$29,32"};
  std::vector<std::string> leaf = {"addiu $29,$29,-32"};
  leaf.insert(leaf.end(), body.begin(), body.end());
  load(leaf);
  process_instructions(&s);
  // The registers are those the code no longer needs, in turn: at, then
  // (at the bne) $5, which the sltu wrote and nothing reads.  t6-t9 are not
  // free: the leaf leaves them alone, so a caller that saw its code may
  // keep values there across the call.
  const uint32_t bne = (in[5] & ~mips::kMaskRs) | mips::RS(5);
  expect_text({"addiu $29,$29,-48", "sw $28,0($29)", "addiu $1,$29,16", "sw $1,32($29)", "subu $2,$2,$29",
               "addiu $2,$2,-16", "subu $3,$29,$4", "addiu $3,$3,16", "addiu $1,$29,16", "sltu $5,$1,$4",
               "addiu $5,$29,16", hexword(bne), "nop", "jr $31", "addiu $29,$29,48"});

  release_conv_section(&s);
  std::free(o.proc_table);
  o.proc_table = nullptr;
  o.num_procs = 0;
  reset_conversion();
  std::vector<std::string> saves = {"addiu $29,$29,-32", "sw $31,28($29)"};
  saves.insert(saves.end(), body.begin(), body.end());
  load(saves);
  process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].gpoffset, 32);
  expect_text({"addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)", "sw $29,16($29)", "subu $2,$2,$29",
               "subu $3,$29,$4", "sltu $5,$29,$4", hexword(in[6]), "nop", "jr $31", "addiu $29,$29,48"});
}

// A value of sp in a delay slot: the register gets it before the branch.
TEST_F(Process, SpValueInADelaySlot) {
  load({"addiu $29,$29,-32", "b 1f", "sw $29,16($29)", "1: lw $2,16($29)", "jr $31", "addiu $29,$29,32"});
  process_instructions(&s);
  expect_text({"addiu $29,$29,-48", "sw $28,0($29)", "addiu $1,$29,16", hexword(in[1]), "sw $1,32($29)",
               "lw $2,32($29)", "jr $31", "addiu $29,$29,48"});
}

// Writes to sp other than the frame's allocation and release (and sp taken
// back from the frame pointer) change the frame under the conversion: the
// link ends, naming the object, the procedure, the instruction and why.
TEST_F(Process, OtherWritesToSpStop) {
  for (const char *w : {"lw $29,16($29)", "and $29,$29,$1", "addu $29,$4,$5", "addiu $29,$4,8"}) {
    SCOPED_TRACE(w);
    load({"addiu $29,$29,-32", w, "jr $31", "addiu $29,$29,32"});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    char want[200];
    std::snprintf(want, sizeof want,
                  "ABI incompatible stack frame instruction sequence in object t.o, procedure at 0x0, "
                  "instruction 0x%x: a write to sp changes the frame's size\n",
                  unsigned(in[1]));
    EXPECT_NE(err.find(want), std::string::npos) << err;
    release_conv_section(&s);
    std::free(o.proc_table);
    o.proc_table = nullptr;
    o.num_procs = 0;
    reset_conversion();
    reset_process();
  }
}

// A release that leaves part of the frame made (a way the flow cannot
// follow) stops the link rather than take the slot's 16 bytes from words
// still in use.
TEST_F(Process, ReleaseOfPartOfAFrameStops) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "addiu $29,$29,16", "lw $31,12($29)", "jr $31",
        "addiu $29,$29,16"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { process_instructions(&s); }), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ABI incompatible stack frame instruction sequence in object t.o, procedure at 0x0, "
                     "instruction 0x27bd0010: a write to sp changes the frame's size\n"),
            std::string::npos)
      << err;
}

// Procedures the object's .symtab bounds: a start there is a procedure of
// its own even after one that ends in a call (no return) or within the
// reach of a branch before it, and a word inside one after a return is no
// procedure of its own.
TEST_F(Process, ProceduresTheSymbolTableBounds) {
  load({"addiu $29,$29,-24", "sw $31,20($29)", "b 1f", "nop", "jal 0", "nop",
        "1: addiu $29,$29,-32", "sw $31,28($29)", "lw $31,28($29)", "jr $31", "addiu $29,$29,32"});
  s.change[0].sym_proc = SYM_START;
  s.change[6].sym_proc = SYM_START;
  set_chg_proc_start(&s.change[6], 1);
  for (int k : {1, 2, 3, 4, 5}) s.change[k].sym_proc = SYM_INSIDE;
  for (int k : {7, 8, 9, 10}) s.change[k].sym_proc = SYM_INSIDE;
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 2);
  EXPECT_EQ(o.proc_table[1].first, 6);
  EXPECT_FALSE(o.proc_table[0].continued);
  EXPECT_EQ(o.proc_table[0].furthest_target, -1);  // a jump to another procedure's entry
  EXPECT_EQ(o.proc_table[1].frame_size, 32);

  release_conv_section(&s);
  std::free(o.proc_table);
  o.proc_table = nullptr;
  o.num_procs = 0;
  reset_conversion();
  load({"lw $2,0($4)", "nop", "jr $2", "nop", "jr $31", "nop", "addiu $2,$0,1", "jr $31", "nop"});
  s.change[0].sym_proc = SYM_START;
  for (int k = 1; k < 9; ++k) s.change[k].sym_proc = SYM_INSIDE;
  process_instructions(&s);
  EXPECT_EQ(o.num_procs, 1);
  EXPECT_FALSE(chg_proc_start(&s.change[6]));
}

// The values a register holds before a word, back along every way into it
// (worked out by hand from each little procedure): the constant a branch's
// delay slot and the fall-through both set, another by the way in, a high
// and a low half set on different ways, an argument, a value loaded on one
// way, a loop's induction, and registers a call may change or keeps.
TEST_F(Process, ValuesBeforeAWordAlongEveryWayIn) {
  load({/*0*/ "or $17,$5,$0", "beqz $4,1f", "ori $2,$0,0x9c58", "lw $3,0($4)", "ori $2,$0,0x9c58",
        /*5*/ "1: addu $8,$2,$29", "beqz $4,2f", "ori $2,$0,0x9c60", "ori $2,$0,0x9c64", "2: addu $8,$2,$29",
        /*10*/ "lui $9,1", "bnez $4,3f", "ori $10,$9,0x10", "addiu $10,$9,-4", "3: addu $8,$10,$17",
        /*15*/ "bnez $4,4f", "lw $11,0($5)", "addiu $11,$0,8", "4: addu $8,$11,$29",
        /*19*/ "addiu $12,$0,0", "5: addiu $12,$12,4", "bne $12,$5,5b", "nop", "addu $8,$12,$29",
        /*24*/ "addiu $16,$0,7", "addiu $13,$0,7", "jal 0", "nop", "addu $8,$16,$13", "jr $31", "nop"});
  proc_entry p{};
  p.first = 0;
  p.scn = &s;
  auto values = [&](int i, int reg) { return values_before(&s, i, &p, reg); };
  auto known = [&](int i, int reg, std::vector<int32_t> want) {
    const reg_values v = values(i, reg);
    ASSERT_EQ(v.kind, VAL_KNOWN) << "word " << i << " register " << reg;
    std::vector<int32_t> got(v.v, v.v + v.n);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "word " << i << " register " << reg;
  };
  known(5, 2, {0x9c58});
  known(9, 2, {0x9c60, 0x9c64});
  known(14, 10, {0x10010, 0xfffc});
  EXPECT_EQ(values(14, 17).kind, VAL_COMPUTED);  // a copy of an argument
  EXPECT_EQ(values(18, 11).kind, VAL_UNKNOWN);   // loaded on one way, 8 on the other
  EXPECT_EQ(values(23, 12).kind, VAL_UNKNOWN);   // 0, 4, 8, ...
  known(28, 16, {7});                            // kept by the callee
  EXPECT_EQ(values(28, 13).kind, VAL_UNKNOWN);   // a callee may change it
}

struct Violations : Process {
  void check(const std::vector<std::string> &lines) {
    std::vector<uint32_t> w = assemble(lines);
    std::vector<unsigned char> b(4 * w.size());
    for (size_t i = 0; i < w.size(); ++i) plat::pb32(&b[4 * i], w[i]);
    check_violations(b.data(), int(w.size()));
  }
  int status(const std::vector<std::string> &lines, std::string *err) {
    ::testing::internal::CaptureStderr();
    int st = exit_status([&] { check(lines); });
    *err = ::testing::internal::GetCapturedStderr();
    return st;
  }
};

TEST_F(Violations, LoadDelayRule) {
  std::string err;
  struct Case {
    std::vector<std::string> text;
    bool bad;
  } cases[] = {
      {{"lw $8,0($4)", "addu $9,$8,$1"}, true},
      {{"lw $8,0($4)", "nop", "addu $9,$8,$1"}, false},
      {{"lw $8,0($4)", "addu $8,$5,$6"}, false},   // only writes it
      {{"lwl $8,0($4)", "lwr $8,3($4)"}, false},   // lwl merges
      {{"lwc1 $f8,0($4)", "addu $9,$8,$1"}, false},
      {{"lw $0,0($4)", "addu $9,$0,$1"}, false},
      {{"beq $5,$5,L0", "lw $8,0($4)", "addu $9,$8,$1"}, false},  // never falls through
      {{"beq $5,$6,L0", "lw $8,0($4)", "addu $9,$8,$1"}, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text[0] + " / " + c.text[1]);
    int st = status(c.text, &err);
    if (c.bad) {
      EXPECT_EQ(st, 1);
      EXPECT_NE(err.find("assertion failed: !IS_LOAD(lastinst, dummy, FALSE) || \\012\t\tOP(lastinst) == "
                         "lwl_op || \\012\t\t!uses_reg(inst, dummy, RT(lastinst), FALSE) || "),
                std::string::npos)
          << err;
    } else {
      EXPECT_EQ(st, -1) << err;
    }
  }
}

// A load and its reader next to each other in the converted text pass
// when they are the input's own pair, kept together (converted words k-1
// and k are input words i and i+1, and the input's reader read the same
// register there) in an object that runs only where loads interlock.  Any
// other such pair is the conversion's.
TEST_F(Violations, TheInputsOwnPairPasses) {
  // Input: word 2 reads at the load of word 1 (as ll/sc code inside
  // ".set mips2" does), word 4 reads at word 3's only after a nop.
  load({"nop", "lw $8,0($4)", "addu $9,$8,$1", "lw $10,0($5)", "nop", "addu $11,$10,$1"});
  for (int i = 0; i < int(in.size()); ++i) s.change[i].input_delay_read = 0;
  s.change[2].input_delay_read = 8;
  struct Case {
    const char *what;
    std::vector<std::string> out;
    std::vector<int32_t> own;
    bool bad;
    int interlocked = 1;
  } cases[] = {
      {"the input's pair as it stands", {"lw $8,0($4)", "addu $9,$8,$1"}, {1, 2}, false},
      {"the pair after words the conversion put first", {"lui $1,1", "lw $8,0($4)", "addu $9,$8,$1"}, {-1, 1, 2}, false},
      {"the reader a word the conversion made", {"lw $8,0($4)", "addu $9,$8,$1"}, {1, -1}, true},
      {"the load a word the conversion made", {"lw $8,0($4)", "addu $9,$8,$1"}, {-1, 2}, true},
      {"input words that were apart", {"lw $10,0($5)", "addu $11,$10,$1"}, {3, 5}, true},
      {"input words in the other order", {"lw $8,0($4)", "addu $9,$8,$1"}, {2, 1}, true},
      {"another register than the input's", {"lw $9,0($4)", "addu $9,$9,$1"}, {1, 2}, true},
      {"no map of the input's words", {"lw $8,0($4)", "addu $9,$8,$1"}, {}, true},
      // (MIPS I code reads the old value there: the object's damage, which
      // the reader of its code records; none recorded here.)
      {"the input's pair in MIPS I code", {"lw $8,0($4)", "addu $9,$8,$1"}, {1, 2}, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    conv_interlocked = c.interlocked;
    std::vector<uint32_t> w = assemble(c.out);
    std::vector<unsigned char> b(4 * w.size());
    for (size_t i = 0; i < w.size(); ++i) plat::pb32(&b[4 * i], w[i]);
    ::testing::internal::CaptureStderr();
    const int st =
        exit_status([&] { check_violations(b.data(), int(w.size()), &s, c.own.empty() ? nullptr : c.own.data()); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.bad) {
      EXPECT_EQ(st, 1);
      EXPECT_NE(err.find("assertion failed: !IS_LOAD(lastinst, dummy, FALSE)"), std::string::npos) << err;
    } else {
      EXPECT_EQ(st, -1) << err;
    }
  }
  conv_interlocked = 0;
}

// The input's pairs as the conversion's first pass reads them: a load's
// register read by the next word (not a lwl's, an ll's, or one in the
// slot of a branch that never falls through), the register recorded at
// the reader.
TEST_F(Violations, InputPairsMarked) {
  load({"lw $8,0($4)", "addu $9,$8,$1",              // 1: $8
        "lw $31,20($29)", "jr $31", "nop",            // 3: ra
        "lw $8,0($4)", "addu $8,$5,$6",               // only writes it
        "lwl $8,0($4)", "lwr $8,3($4)",               // lwl merges
        "beq $5,$5,.+8", "lw $8,0($4)", "addu $9,$8,$1",  // never falls through
        "lw $10,0($4)", "sw $10,0($5)",               // 13: $10, stored
        "lw $2,0($4)", "nop", "addu $3,$2,$1"});
  EXPECT_FALSE(screen_words(&s));  // no word that needs loads to interlock
  std::vector<int> got;
  for (int i = 0; i < int(in.size()); ++i) got.push_back(s.change[i].input_delay_read);
  EXPECT_EQ(got, (std::vector<int>{0, 8, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}));
}

// The words that make an object one that runs only where loads interlock
// (encodings from GNU as -march=mips2): ll, sc, sync, a branch-likely.
TEST_F(Violations, WordsThatNeedInterlockedLoads) {
  struct Case {
    const char *word;
    bool interlocked;
  } cases[] = {
      {".word 0xc0880000", true},   // ll $8,0($4)
      {".word 0xe0880000", true},   // sc $8,0($4)
      {".word 0x0000000f", true},   // sync
      {".word 0x50850002", true},   // beql $4,$5,.+12
      {"lw $8,0($4)", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    release_conv_section(&s);
    s = conv_section{};
    load({"nop", c.word, "nop", "nop", "jr $31", "nop"});
    EXPECT_EQ(screen_words(&s), c.interlocked);
  }
}

TEST_F(Violations, LoadInABranchSlotAgainstTheTarget) {
  std::string err;
  // The target (word 0) reads the loaded register.
  EXPECT_EQ(status({"addu $9,$8,$1", "bne $4,$5,L0", "lw $8,0($4)", "nop"}, &err), 1);
  EXPECT_NE(err.find("assertion failed: !IS_LOAD(inst, dummy, FALSE) || \\012\t\t    OP(lastinst) == lwl_op || "
                     "\\012\t\t    !uses_reg(target_inst, dummy, RT(inst), FALSE) || \\012\t\t    "
                     "only_sets_reg(target_inst, dummy, RT(inst), FALSE) at conv_process.cpp line "),
            std::string::npos)
      << err;
  EXPECT_EQ(status({"addu $8,$9,$1", "bne $4,$5,L0", "lw $8,0($4)", "nop"}, &err), -1) << err;
  EXPECT_EQ(status({"nop", "bne $4,$5,.+0x4000", "lw $8,0($4)", "nop"}, &err), -1) << err;
}

TEST_F(Violations, VerboseNamesTheObject) {
  vflag = 1;
  ::testing::internal::CaptureStdout();
  check({"nop"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "file t.o\n");
  o.ar_name = const_cast<char *>("m.o");
  ::testing::internal::CaptureStdout();
  check({"nop"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "file m.o\n");
  o.ar_name = nullptr;
}


// The converted text assembled: a six-word prologue where a procedure needs
// gp, a three-word one where it may be entered through t9, a branch to its
// own entry past the prologue and a bal past the callee's.
struct Post : Process {
  obj_file other{};
  void SetUp() override {
    Process::SetUp();
    reset_post();
    reset_compact();
    stubs_pobjfile = &other;  // the stub room went to an earlier object
  }
  void TearDown() override {
    if (s.raw != bytes.data()) std::free(s.raw);
    s.raw = bytes.data();
    reset_post();
    reset_compact();
    Process::TearDown();
  }
  std::vector<uint32_t> new_text() const {
    std::vector<uint32_t> v;
    for (int k = 0; k < (hdr.s_size + s.extra) / 4; ++k) v.push_back(plat::ub32(s.raw + 4 * k));
    return v;
  }
};

TEST_F(Post, ProloguesAndBranchOffsets) {
  gp_value = 0x10008000;
  total_extra = 16;  // an earlier object's text holds the stub room
  load({"addiu $29,$29,-32", "sw $31,28($29)", "bal 2f", "lw $9,0($28)", "bne $2,$0,L0", "nop",
        "lw $31,28($29)", "nop", "jr $31", "addiu $29,$29,32", "2: lw $9,0($28)", "jr $31", "nop"});
  hdr.s_paddr = 0x400000;
  set_chg_proc_start(&s.change[10], 1);
  set_chg_addr_taken(&s.change[10], 1);
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 2);
  uint32_t bne = in[4];
  post_process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].prologue_len, 6);
  EXPECT_EQ(o.proc_table[1].prologue_len, 3);
  std::vector<uint32_t> want = assemble(
      {"addiu $25,$31,0", ".word 0x04110001", "lui $28,0x0fc0", "addiu $28,$28,0x7fe4",
       "addu $28,$28,$31", "addiu $31,$25,0", "addiu $29,$29,-48", "sw $28,32($29)", "sw $31,28($29)",
       ".word 0x0411000b", "lw $9,0($28)", "lw $28,32($29)", hexword((bne & 0xffff0000u) | 0xfff9u), "nop",
       "lw $31,28($29)", "nop", "jr $31", "addiu $29,$29,48", "lui $28,0x0fc0",
       "addiu $28,$28,0x7fa8", "addu $28,$28,$25", "lw $9,0($28)", "jr $31", "nop"});
  // The bal stays direct: its callee may come back with another gp (a jump
  // through the GOT at its end), so gp is reloaded after the delay slot.
  EXPECT_EQ(new_text(), want);
  EXPECT_EQ(origtotal, 13u);
  EXPECT_EQ(totalin, 24u);
  EXPECT_NE(s.change[0].inst, nullptr);  // kept: the relocations find their places in it

  // The set-ups as gp-relative compact relocations at their output addresses.
  dump_gp_rel(&s);
  ASSERT_EQ(obj_cm_nrlc(), 2);
  cm *c = internal_rlc_reset();
  ASSERT_EQ(obj_cm_rlc_get(c), 1);
  EXPECT_EQ(c->type, 4u);
  EXPECT_EQ(c->vaddr, 0x400058u);
  EXPECT_EQ(c->offset, 0x10008000u - 0x400058u);
  ASSERT_EQ(obj_cm_rlc_get(c), 1);
  EXPECT_EQ(c->type, 6u);
  EXPECT_EQ(c->vaddr, 0x400018u);
  EXPECT_EQ(obj_cm_rlc_get(c), 0);
}

// The six-word set-up leaves the gp value in gp.
TEST_F(Post, SixWordPrologueComputesGp) {
  gp_value = 0x10008000;
  load({"lw $9,0($28)", "jr $31", "nop"});
  hdr.s_paddr = 0x400000;
  process_instructions(&s);
  post_process_instructions(&s);
  std::vector<uint32_t> t = new_text();
  ASSERT_EQ(t.size(), 9u);
  // Computed here the way the processor does: ra after bal is the entry + 12.
  uint32_t hi = t[2] & 0xffff, lo = t[3] & 0xffff;
  uint32_t gp = (hi << 16) + uint32_t(int32_t(int16_t(lo))) + 0x400000u + 12;
  EXPECT_EQ(gp, 0x10008000u);
}

TEST_F(Post, BranchOutOfReachBecomesAJump) {
  // A branch 32767 words forward, with one word added on the way: out of
  // reach, it becomes a j (a program's text does not move) to the target's
  // new place, word 32769 of the text at 0x400000.
  reorg_flag = 0;  // (rescheduled, the nops would go and the target come near)
  std::vector<std::string> lines = {".word 0x10007fff"};
  load(lines);
  bytes.assign(4 * 32769, 0);
  plat::pb32(bytes.data(), 0x10007fff);
  release_conv_section(&s);
  hdr.s_size = int32_t(bytes.size());
  hdr.s_paddr = 0x400000;
  s.raw = bytes.data();
  setup_conv_section(&s);
  process_instructions(&s);
  insert_after(&s.change[1], 0);
  ::testing::internal::CaptureStderr();
  const int st = exit_status([&] { post_process_instructions(&s); });
  EXPECT_EQ(st, -1) << ::testing::internal::GetCapturedStderr();
  std::vector<uint32_t> t = new_text();
  ASSERT_EQ(t.size(), 32770u);
  EXPECT_EQ(t[0], 0x08000000u | ((0x400000u + 4u * 32769u) >> 2));
}

// A program whose text carries no relocation: procedures reach each other
// with bal.  Converted, it runs to the same end as the original.
TEST_F(Post, ConvertedProgramRuns) {
  const std::vector<std::string> src = {
      // __start: fact(5) + big(7), each argument also in the caller's
      // outgoing slot.
      "addiu $29,$29,-32", "sw $31,28($29)", "addiu $4,$0,5", "bal fact", "sw $4,16($29)",
      "addu $16,$2,$0", "addiu $4,$0,7", "bal big", "sw $4,16($29)", "addu $4,$16,$2",
      "addiu $2,$0,4001", "syscall", "nop",
      // big: a frame of 0x10020 bytes; reads its argument from the caller's
      // slot through a copy of the old sp.
      "big: lui $8,1", "ori $8,$8,0x20", "subu $29,$29,$8", "sw $31,16($29)", "lui $10,1",
      "ori $10,$10,0x20", "addu $9,$29,$10", "lw $2,16($9)", "lw $31,16($29)", "lui $8,1", "ori $8,$8,0x20", "jr $31", "addu $29,$29,$8",
      // fact: recursive, with locals around gpoffset.
      "fact: addiu $29,$29,-32", "sw $31,28($29)", "sw $16,24($29)", "addu $16,$4,$0",
      "slti $8,$4,2", "bne $8,$0,1f", "addiu $2,$0,1", "bal fact", "addiu $4,$4,-1", "mult $16,$2",
      "mflo $2", "1: lw $16,24($29)", "lw $31,28($29)", "nop", "jr $31", "addiu $29,$29,32"};
  std::string original;
  for (auto &l : src) original += "\t" + l + "\n";
  ASSERT_EQ(run_program("orig", original), 127);  // 5! + 7

  gp_value = 0x10008000;
  total_extra = 16;
  load(src);
  int big = 13, fact = 26;
  set_chg_proc_start(&s.change[big], 1);
  set_chg_proc_start(&s.change[fact], 1);
  set_chg_addr_taken(&s.change[fact], 1);  // reachable by name from elsewhere
  process_instructions(&s);
  ASSERT_EQ(o.num_procs, 3);
  post_process_instructions(&s);
  EXPECT_EQ(o.proc_table[0].prologue_len, 6);  // calls an address-taken procedure
  EXPECT_EQ(o.proc_table[1].prologue_len, 0);
  EXPECT_EQ(o.proc_table[2].prologue_len, 3);
  std::string converted;
  for (uint32_t w : new_text()) converted.append("\t").append(hexword(w)).append("\n");
  EXPECT_EQ(run_program("conv", converted), 127);
}

}  // namespace
