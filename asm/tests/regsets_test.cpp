// The reorder tests on blocks built through the encoders: register sets,
// swaps past memory operations and branches, hazards across nops.
#include <gtest/gtest.h>

#include "bbinst.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "platform/rt.h"
#include "regsets.h"
#include "state.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Registers by their conventional names.
enum : unsigned { at = 1, v0 = 2, a0 = 4, a1 = 5, t0 = 8, t1 = 9, t2 = 10, gp = 28, sp = 29, f4 = 36 };

// Setting bbindex to 0 makes the next encoder call fill record 1, so the literal indices in the
// tests are positions in emission order, nops included. A test that starts a second block calls
// this again to drop the first.
void start(bool reorder_mode = false) {
  reset_assembler();
  reorderflag = reorder_mode;
  init_inst_heap();
  bbindex = 0;
}

TEST(RegSets, MaskTablesHoldTheOperandGroups) {
  // Register r of a word is bit 31 - r; floating-point register 32 + n is
  // bit 31 - n of the second word.
  EXPECT_EQ(reg_mask[0].w[0], 0u);
  // Register 1 gives bit 31 - 1 = 30, which is 0x40000000.
  EXPECT_EQ(reg_mask[1].w[0], 0x40000000u);
  EXPECT_EQ(reg_mask[31].w[0], 1u);
  // Index 32 is past the general registers and yields an empty set; the floating-point registers
  // have their own table, whose index 64 is empty likewise.
  EXPECT_EQ(reg_mask[32].w[0] | reg_mask[32].w[1], 0u);
  EXPECT_EQ(regf_mask[32].w[1], 0x80000000u);
  EXPECT_EQ(regf_mask[64].w[0] | regf_mask[64].w[1], 0u);
  // The pair at 0 would be $0 and $1, but $0 is left out of the set, as in reg_mask[0].
  EXPECT_EQ(reg2_mask[0].w[0], 0x40000000u);   // register 1 only
  EXPECT_EQ(reg2_mask[8].w[0], 0x00c00000u);   // $8, $9
  // A pair starts at an even register, so an odd index holds nothing.
  EXPECT_EQ(reg2_mask[9].w[0] | reg2_mask[9].w[1], 0u);
  EXPECT_EQ(reg2_mask[36].w[1], 0x0c000000u);  // $f4, $f5
  EXPECT_EQ(reg4_mask[0].w[0], 0x70000000u);   // registers 1, 2, 3
  EXPECT_EQ(reg4_mask[36].w[1], 0x0f000000u);  // $f4..$f7
  // $f6 does not start a group of four (38 - 32 = 6), so its entry is empty.
  EXPECT_EQ(reg4_mask[38].w[1], 0u);
}

// A store reads its data register, so both halves of the double count as uses beside the base, and
// nothing is defined.
TEST(RegSets, DoubleStoreUsesThePairAndTheBase) {
  start();
  emitloadstore(msdc1, f4, 0, sp);
  RegSet u = uses_of(1);
  EXPECT_EQ(u.w[0], 1u << (31 - sp));
  EXPECT_EQ(u.w[1], 0x0c000000u);
  RegSet d = defs_of(1);
  EXPECT_EQ(d.w[0] | d.w[1], 0u);
}

// 64 is the operand value for an absent register. It must match no instruction, or unrelated
// instructions would seem to depend on each other.
TEST(RegSets, NoRegisterSixtyFourAnywhere) {
  start();
  emitloadstore(mlw, t0, 0, a0);
  emitalu3(maddu, t1, t0, t2);
  emitbene(mbeq, a0, 0, 0, 3);
  emitnop(1);
  emitfpop(madd_d, f4, f4 + 2, f4 + 4);
  for (int32_t i = 1; i <= bbindex; ++i) EXPECT_FALSE(uses_or_defs(i, 64)) << i;
  EXPECT_TRUE(uses_or_defs(1, a0));
  EXPECT_TRUE(uses_or_defs(1, t0));
  EXPECT_FALSE(uses_or_defs(1, t1));
  EXPECT_TRUE(uses_or_defs(5, f4 + 1));  // the odd half of the double
}

TEST(Canswitch, MemoryThroughTheSameAndOtherBases) {
  // Word accesses through one base conflict when their bytes meet: offsets 8 and 5 cover 8..11 and
  // 5..8, which share byte 8.
  struct Case {
    unsigned op1, base1;
    int32_t off1;
    unsigned op2, base2;
    int32_t off2;
    bool ok;
  } cases[] = {
      {mlw, a0, 0, msw, a0, 4, true},     // a word apart
      {mlw, a0, 0, msw, a0, 2, false},    // overlapping
      {msw, a0, 8, msw, a0, 5, false},    // two stores overlap
      {mlw, a0, 0, mlw, a0, 0, true},     // two loads never conflict
      {msw, sp, 0, msw, gp, 0, true},     // areas that never overlap
      {msw, sp, 0, mlw, a0, 0, false},    // an unknown base may meet anything
      {mlw, a1, 0, msw, a0, 64, false},
  };
  for (const Case &c : cases) {
    start();
    // Loads write $t0 or $t2 and stores read $t1 or $v0, none of them a base here, so no register
    // dependence can decide the answer in place of the memory test.
    emitloadstore(c.op1, c.op1 == mlw ? t0 : t1, c.off1, c.base1);
    emitloadstore(c.op2, c.op2 == mlw ? t2 : v0, c.off2, c.base2);
    EXPECT_EQ(canswitch(1, 2), c.ok) << c.off1 << " " << c.off2;
  }
}

TEST(Canswitch, RegistersHiloAndBranches) {
  start();
  emitalu3(maddu, t0, a0, a1);   // 1
  emitalu3(maddu, t1, t0, a1);   // 2 reads $t0
  emitalu3(maddu, t2, a0, a1);   // 3 independent
  emitalu3(mmult, 0, a0, a1);    // 4
  emitreg2(mmflo, t2, 64);       // 5
  emitloadstore(mlw, v0, 0, sp); // 6
  emitbene(mbne, a0, 0, 0, 4);   // 7
  EXPECT_FALSE(canswitch(1, 2));
  EXPECT_TRUE(canswitch(1, 3));
  // mult writes HI and LO and mflo reads LO, a dependence that no general register shows.
  EXPECT_FALSE(canswitch(4, 5));
  EXPECT_TRUE(canswitch(3, 7));
  EXPECT_FALSE(canswitch(6, 7));  // a load is never moved past a branch
  // The first argument is tested against each instruction from the second through the third; an
  // empty range passes.
  EXPECT_TRUE(all_swaps_ok(3, 4, 4));
  EXPECT_FALSE(all_swaps_ok(3, 4, 5));  // mflo writes $t2
  EXPECT_TRUE(all_swaps_ok(3, 5, 4));   // empty range
  // Instruction 1 writes the $t0 that 2 reads, so the order of the arguments does not hide the
  // dependence.
  EXPECT_FALSE(all_swaps_ok(2, 1, 1));
}

TEST(Noconflict, LoadUseAcrossNops) {
  start();
  emitloadstore(mlw, t0, 0, a0);
  emitnop(1);
  emitalu3(maddu, t1, t0, t2);
  emitalu3(maddu, t2, t1, t1);
  // The nop does not count as separation: the load and the addu that reads $t0 are judged as if
  // adjacent, since the nop may be dropped.
  EXPECT_FALSE(noconflict(1, 3, false));
  EXPECT_FALSE(noconflict(2, 2, false));  // both ends look through the nop
  EXPECT_TRUE(noconflict(3, 4, false));   // no hazard bit on addu
  EXPECT_TRUE(noconflict(1, 5, false));   // past the end of the block
}

TEST(Noconflict, HiloAndFarHazards) {
  start();
  emitreg2(mmfhi, t0, 64);       // 1
  emitalu3(maddu, t1, a0, a1);   // 2
  emitalu3(mmult, 0, a0, a1);    // 3
  EXPECT_TRUE(noconflict(2, 3, false));
  EXPECT_FALSE(noconflict(2, 3, true));   // mfhi two before the mult
  EXPECT_FALSE(noconflict(1, 3, false));
  start();
  emitfpop(mc_eq_s, 64, f4, f4 + 2);
  emitbcond(mbc1t, 64, 0, 2);
  // The branch tests the condition bit that the compare sets, and needs an instruction between
  // them.
  EXPECT_FALSE(noconflict(1, 2, false));
}

TEST(Noconflict, TraceText) {
  start();
  emitloadstore(mlw, t0, 0, a0);
  emitalu3(maddu, t1, t0, t2);
  tracereorder = true;
  CaptureStdout();
  noconflict(1, 2, false);
  // The trace goes through the rt output, so it is flushed before the captured text is read.
  rt::flush(rt::output());
  EXPECT_EQ(GetCapturedStdout(), "noconflict: i,j,result           1           2 false\n");
}

TEST(DelaySlot, EligibleAndNoTrap) {
  start();
  emitalui(maddiu, t0, t0, 1);     // 1
  emitloadstore(mlw, t0, 0, sp);   // 2
  emitloadstore(mlw, t0, 0, a0);   // 3
  emitalu3(madd, t0, a0, a1);      // 4
  emitalu3(mmult, 0, a0, a1);      // 5
  emitfpop(madd_s, f4, f4, f4);    // 6
  EXPECT_TRUE(eligibleinbranch(1, false));
  EXPECT_TRUE(no_trap(1));
  // A load off $sp is taken not to fault, while one through $a0 might; the signed add below can
  // trap on overflow.
  EXPECT_TRUE(no_trap(2));
  EXPECT_FALSE(no_trap(3));
  EXPECT_FALSE(no_trap(4));
  EXPECT_FALSE(eligibleinbranch(5, true));
  EXPECT_TRUE(eligibleinbranch(6, false));
  // At 3 this flag bars the add.s that was accepted just above.
  fp_hack_flag = 3;
  EXPECT_FALSE(eligibleinbranch(6, false));
  fp_hack_flag = 4;
  // A nonzero relocation index keeps an instruction out of the slot unless the second argument is
  // true.
  pinstruction(1).rld_index = 1;
  EXPECT_FALSE(eligibleinbranch(1, false));
  EXPECT_TRUE(eligibleinbranch(1, true));
  pinstruction(3).op_movable = false;
  frst_index = 0;
  EXPECT_FALSE(eligibleinbranch(3, true));
  // An unmovable instruction is still accepted when frst_index is its own index.
  frst_index = 3;
  EXPECT_TRUE(eligibleinbranch(3, true));
  EXPECT_TRUE(delay_slot_ops.has(madd_d));
  EXPECT_TRUE(delay_slot_ops.has(mcvt_s_w));
  EXPECT_FALSE(delay_slot_ops.has(madd_e));
  EXPECT_FALSE(delay_slot_ops.has(mcvt_d_e));
  EXPECT_FALSE(delay_slot_ops.has(mlwc2));
  EXPECT_FALSE(delay_slot_ops.has(mmfc0));
  EXPECT_FALSE(delay_slot_ops.has(mbeq));
}

TEST(Swap, ExchangesWholeRecordsAndTraces) {
  start();
  emitalui(maddiu, t0, t0, 1);
  emitalu3(maddu, t1, a0, a1);
  // The words are saved first because the swap overwrites both records.
  const uint32_t w1 = pinstruction(1).word, w2 = pinstruction(2).word;
  reorder = true;
  CaptureStdout();
  swapbb(1, 2);
  rt::flush(rt::output());
  EXPECT_EQ(GetCapturedStdout(), "swapbb: i,j           1           2\n");
  EXPECT_EQ(pinstruction(1).word, w2);
  EXPECT_EQ(pinstruction(2).word, w1);
  // Opcode and immediate must travel with the word, or later checks would judge an instruction by
  // its neighbour's fields.
  EXPECT_EQ(pinstruction(1).opcode, maddu);
  EXPECT_EQ(pinstruction(2).immediate, 1);
}

}  // namespace
