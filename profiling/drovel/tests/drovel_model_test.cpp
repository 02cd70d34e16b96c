// drovel's block timing model on small blocks whose cycles, waits and
// classifications are worked out by hand from the pipeline's rules: units,
// load results, the data bus, multiply and divide, annulled delay slots,
// branch penalties, the minimum stall, the end-of-block drain, the
// reclassified instructions, the width histograms, the procedure
// attribution and the annotated listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "drovel.h"
#include "inputs.h"
#include "model.h"
#include "platform/disasm.h"

namespace {

using namespace drovel;

uint32_t R(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
  return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xffff);
}
const uint32_t kNopWord = 0;
uint32_t lw(uint32_t rt, int32_t off, uint32_t base) { return I(35, base, rt, off); }
uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 33); }

constexpr uint32_t kBase = 0x400000;

// A fresh run over a text of these words at kBase (a zero word follows).
struct Model : ::testing::Test {
  void SetUp() override {
    do_defaults();
    bbend = 1;
    disassemble = 0;
    dislimit1 = 0;
    dinst = 0;
    model_reset();
    procedure_table.clear();
    n_procedures = 0;
    line_numbers.clear();
  }
  void load(std::vector<uint32_t> words) {
    text = words;
    text.push_back(0);
    text_offset = kBase / 4;
    text_words = uint32_t(words.size());
  }
  // Times the n words from word `first` with the given counts.
  void block(uint32_t first, uint32_t n, uint32_t c, uint32_t taken = 0, bool branch_counter = false,
             const uint32_t *map = nullptr) {
    count = bbcount = c;
    takencount = taken;
    untakencount = branch_counter ? c - taken : 0;
    analyze_bb(text.data() + first, map, n, kBase + 4 * first);
  }
  uint64_t cycles() const { return tot.cycles.u(); }
};

TEST_F(Model, OneNop) {
  load({kNopWord});
  block(0, 1, 5);
  EXPECT_EQ(tot.instructions.u(), 5u);
  EXPECT_EQ(cycles(), 5u);
  EXPECT_EQ(tot.opcount[kNop], 5u);
  EXPECT_EQ(tot.opcount[0], 5u);   // the SPECIAL class
  EXPECT_EQ(std::string(opname[0]), std::string("special").substr(0, 4));
  EXPECT_EQ(tot.opcount[64], 0u);  // sll
  EXPECT_EQ(tot.s_opcount[kNop], 1u);
  EXPECT_EQ(tot.s_instructions, 1u);
  EXPECT_EQ(tot.stall_count[0], 5u);
  EXPECT_EQ(tot.bbs.u(), 5u);
  EXPECT_EQ(tot.s_bbs, 1u);
  EXPECT_EQ(tot.bbdist[1], 5u);
  EXPECT_EQ(tot.bbcyclesdist[1], 5u);
  EXPECT_EQ(tot.maxcount, 5u);
  EXPECT_DOUBLE_EQ(tot.bbsize_h, 5.0);
}

TEST_F(Model, LoadResultWait) {
  // lw at 0 makes r2 ready at 2; addu issues at 1 and waits one cycle.
  load({lw(2, 0, 4), addu(3, 2, 2)});
  block(0, 2, 4);
  EXPECT_EQ(tot.result_wait_cycles.u(), 4u);
  EXPECT_EQ(tot.stall_count[1], 4u);
  EXPECT_EQ(tot.stall_count[0], 4u);
  EXPECT_EQ(cycles(), 12u);  // (1 + 2) x 4
  EXPECT_EQ(tot.register_use[2], 12u);
  EXPECT_EQ(tot.register_use[3], 4u);
  EXPECT_EQ(tot.base_register_use[4], 4u);
  EXPECT_EQ(tot.loadstore_bits[17], 4u);  // displacement 0
  EXPECT_EQ(tot.opcount[35], 4u);
  EXPECT_EQ(tot.opcount[64 + 33], 4u);
  EXPECT_EQ(tot.bbend_cycles.u(), 0u);

  // A minimum stall of 3 stretches the one-cycle wait by 2.
  SetUp();
  minstall = 3;
  load({lw(2, 0, 4), addu(3, 2, 2)});
  block(0, 2, 1);
  EXPECT_EQ(tot.minstall_cycles, 2u);
  EXPECT_EQ(cycles(), 5u);  // 1 + 3 + 1
}

TEST_F(Model, DataBus) {
  set_load_bus_time(2);
  load({lw(2, 0, 4), lw(3, 4, 4)});
  block(0, 2, 1);
  EXPECT_EQ(tot.data_bus_wait_cycles.u(), 1u);
  EXPECT_EQ(cycles(), 3u);
  EXPECT_EQ(tot.load_load_count, 1u);  // the second is followed by a zero word
}

TEST_F(Model, BranchLikelyAnnulsItsDelaySlot) {
  // beql r4, r5, +4, then addu in its delay slot; taken 3 of 10.
  load({I(20, 4, 5, 4), addu(6, 7, 8)});
  block(0, 2, 10, 3, true);
  EXPECT_EQ(tot.annulled_instructions.u(), 7u);
  EXPECT_EQ(tot.instructions.u(), 13u);
  EXPECT_EQ(tot.opcount[64 + 33], 3u);
  EXPECT_EQ(tot.opcount[20], 10u);
  EXPECT_EQ(cycles(), 20u);  // 10 + the 7 annulled + 3
  EXPECT_EQ(tot.forwardtaken, 3u);
  EXPECT_EQ(tot.forwarduntaken, 7u);
  EXPECT_EQ(tot.staticuntakens, 10u);
  EXPECT_EQ(tot.staticuntakenmiss, 3u);
  EXPECT_EQ(tot.branch_bits[17 + 3], 10u);  // displacement 4: three bits
}

TEST_F(Model, ImmediatesReclassified) {
  load({I(9, 0, 4, 5), I(9, 5, 4, 0), I(13, 0, 4, 0)});
  block(0, 3, 2);
  EXPECT_EQ(tot.opcount[kLi], 4u);
  EXPECT_EQ(tot.opcount[kMove], 2u);
  EXPECT_EQ(tot.opcount[9], 0u);
  EXPECT_EQ(tot.opcount[13], 0u);
  EXPECT_EQ(tot.s_opcount[kLi], 2u);
  EXPECT_EQ(tot.s_opcount[kMove], 1u);
  EXPECT_EQ(tot.li_bits[17 + 3], 2u);  // 5
  EXPECT_EQ(tot.li_bits[17], 2u);      // 0
  EXPECT_EQ(cycles(), 6u);
}

TEST_F(Model, UnconditionalBeqAndBranchTargets) {
  // beq r0, r0 to word 2 (a jr), with a nop in its delay slot that equals
  // the word before the target.
  load({I(4, 0, 0, 1), kNopWord, R(31, 0, 0, 0, 8), kNopWord});
  block(0, 2, 5, 4, true);
  EXPECT_EQ(tot.opcount[kB], 5u);
  EXPECT_EQ(tot.opcount[4], 0u);
  EXPECT_EQ(tot.opcount[kBnop], 5u);  // the delay slot follows the last branch
  EXPECT_EQ(tot.forwardtaken + tot.forwarduntaken + tot.backwardtaken + tot.backwarduntaken, 0u);
  EXPECT_EQ(tot.statictakens + tot.staticuntakens, 0u);
  EXPECT_EQ(tot.branch_to_branch, 5u);
  EXPECT_EQ(tot.branch_to_branch_taken, 4u);
  EXPECT_EQ(tot.branch_target_opt, 5u);
}

TEST_F(Model, MultiplyAndDivide) {
  // mult then mflo: the result comes 12 cycles after the mult issued.
  load({R(4, 5, 0, 0, 24), R(0, 0, 2, 0, 18)});
  block(0, 2, 1);
  EXPECT_EQ(tot.mul_wait_cycles.u(), 11u);
  EXPECT_EQ(cycles(), 13u);

  // A lone mult: the drain at the block's end waits for it...
  SetUp();
  load({R(4, 5, 0, 0, 24)});
  block(0, 1, 3);
  EXPECT_EQ(tot.bbend_cycles.u(), 33u);
  EXPECT_EQ(cycles(), 36u);
  // ... unless -nobbend: then the block is its issue cycles.
  SetUp();
  bbend = 0;
  load({R(4, 5, 0, 0, 24)});
  block(0, 1, 3);
  EXPECT_EQ(tot.bbend_cycles.u(), 0u);
  EXPECT_EQ(cycles(), 3u);

  // Without a parallel multiplier the mult itself takes its latency.
  SetUp();
  parallel_mult = 0;
  load({R(4, 5, 0, 0, 24)});
  block(0, 1, 2);
  EXPECT_EQ(tot.mul_wait_cycles.u(), 24u);
  EXPECT_EQ(tot.instruction_issue_cycles.u(), 24u);
  EXPECT_EQ(cycles(), 24u);

  // div then mfhi: 35 cycles of divide, 34 of them waited.
  SetUp();
  load({R(4, 5, 0, 0, 26), R(0, 0, 2, 0, 16)});
  block(0, 2, 1);
  EXPECT_EQ(tot.div_wait_cycles.u(), 34u);
  EXPECT_EQ(cycles(), 36u);
}

TEST_F(Model, IssueZeroAndUnitBusy) {
  base_issue_cycles = 0;
  load({R(3, 4, 2, 0, 32)});
  block(0, 1, 9);
  EXPECT_EQ(cycles(), 0u);

  // An add unit that repeats every 3 cycles: the second add waits 2.
  SetUp();
  add_repeat = 3;
  load({R(3, 4, 2, 0, 33), R(5, 6, 7, 0, 33)});
  block(0, 2, 2);
  EXPECT_EQ(tot.add_busy_cycles, 4u);
  EXPECT_EQ(cycles(), 8u);  // (1 + 3) x 2
}

TEST_F(Model, TrapImmediatesAndWidths) {
  // tgei 5, tlti -1, -2, -4: SLT immediates, not branches.
  load({I(1, 4, 8, 5), I(1, 4, 10, -1), I(1, 4, 10, -2), I(1, 4, 10, -4)});
  block(0, 4, 1);
  EXPECT_EQ(tot.opcount[128 + 8], 1u);
  EXPECT_EQ(tot.opcount[128 + 10], 3u);
  EXPECT_EQ(tot.opcount[1], 4u);
  EXPECT_EQ(tot.slti_bits[17 + 3], 1u);
  EXPECT_EQ(tot.slti_bits[17 - 1], 1u);
  EXPECT_EQ(tot.slti_bits[17 - 2], 1u);
  EXPECT_EQ(tot.slti_bits[17 - 3], 1u);
  for (uint32_t v : tot.branch_bits) EXPECT_EQ(v, 0u);
  EXPECT_EQ(tot.branch_to_branch, 0u);
}

TEST_F(Model, BranchPenaltyOnTakenBranches) {
  branch_penalty = 2;
  // bne taken 6 of 10, delay slot nop.
  load({I(5, 4, 5, 3), kNopWord});
  block(0, 2, 10, 6, true);
  EXPECT_EQ(tot.nonsequential_cycles.u(), 12u);
  EXPECT_EQ(cycles(), 32u);
  EXPECT_EQ(tot.opcount[kBnop], 10u);
  // Never taken: no penalty.
  SetUp();
  branch_penalty = 2;
  load({I(5, 4, 5, 3), kNopWord});
  block(0, 2, 10, 0, true);
  EXPECT_EQ(tot.nonsequential_cycles.u(), 0u);
  EXPECT_EQ(cycles(), 20u);
}

TEST_F(Model, RelocatedWordsAndVariableShift) {
  extra_shiftv_issue_cycles = 2;
  load({R(4, 5, 6, 0, 4), I(15, 0, 2, 0x40)});
  uint32_t map[2] = {0, 7};
  block(0, 2, 3, 0, false, map);
  EXPECT_EQ(tot.relocated_instructions, 3u);
  EXPECT_EQ(tot.shiftv_cycles.u(), 6u);
  EXPECT_EQ(cycles(), 12u);  // (3 + 1) x 3
  EXPECT_EQ(tot.lui_bits[17 + 7], 3u);
}

TEST_F(Model, ProcedureAttribution) {
  load({kNopWord, kNopWord, kNopWord, kNopWord, kNopWord});
  Procedure a{}, b{}, end{};
  a.name = "alpha";
  a.address = kBase;
  a.regmask = a.fregmask = 0xffffffffu;  // every register saved
  a.framesize = 24;
  a.first_line = -1;
  b.name = "beta";
  b.address = kBase + 16;
  b.first_line = -1;
  end.address = 0xffffffffu;
  procedure_table = {a, b, end};
  n_procedures = 2;
  block(0, 2, 3);  // alpha's entry
  block(2, 1, 2);  // inside alpha
  block(4, 1, 4);  // beta's entry
  finish_blocks();
  EXPECT_EQ(procedure_table[0].calls, 3u);
  EXPECT_EQ(procedure_table[1].calls, 4u);
  EXPECT_EQ(procedure_table[0].instructions[0], 8u);
  EXPECT_EQ(procedure_table[0].cycles[0], 8u);
  EXPECT_EQ(procedure_table[1].instructions[0], 4u);
  EXPECT_EQ(procedure_table[1].cycles[0], 4u);
  EXPECT_EQ(tot.registers_saved[64], 3u);
  EXPECT_EQ(tot.registers_saved[0], 4u);
  EXPECT_EQ(tot.framesize_bits[5], 3u);
  EXPECT_EQ(tot.framesize_bits[0], 4u);
}


TEST_F(Model, Listing) {
  load({lw(2, 0, 4), addu(3, 2, 2), R(4, 5, 0, 0, 24)});
  Procedure f{}, end{};
  f.name = "f";
  f.address = kBase;
  f.first_line = 0;
  end.address = 0xffffffffu;
  procedure_table = {f, end};
  n_procedures = 1;
  line_numbers = {7, 8, 9};
  disassemble = 1;
  dinst = 15;
  parallel_mult = 0;
  dis_init("%06x ", "%08x\t", nullptr, 1);
  std::string out = capture([&] { block(0, 3, 2, 1, true); });
  EXPECT_EQ(out,
            "f:\n"
            "   0    7 400000 8c820000\tlw\tv0,0(a0)\n"
            "\t\t\t\t/* 1 cycle interlock */\n"
            "   2    8 400004 00421821\taddu\tv1,v0,v0\n"
            "   3    9 400008 00850018\tmult\ta0,a1\t/* 12 cycles */\n"
            "/* 15 total cycles executed 2 times (40% of instructions) */\n"
            "/* branch taken 1 times (50.0%) */\n");
  // Below the listing threshold a block prints nothing.
  dislimit1 = 3;
  EXPECT_EQ(capture([&] { block(0, 3, 2); }), "");
}

}  // namespace
