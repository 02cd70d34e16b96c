// drovel's report sections on totals worked out by hand: the header and
// the cycle breakdown, the conditional lines of the miscellaneous
// statistics, and every distribution with its NaN and stop rules.  Texts
// for a NaN or an infinity come from the host's printf of the same
// division.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "drovel.h"
#include "inputs.h"
#include "model.h"
#include "report.h"

namespace {

using namespace drovel;


template <typename... A>
std::string fmt(const char *f, A... a) {
  char b[512];
  std::snprintf(b, sizeof b, f, a...);
  return b;
}

std::string special() { return std::string("special").substr(0, 4); }

void set64(C64 &c, uint64_t v) {
  c.w[0] = uint32_t(v);
  c.w[1] = uint32_t(v >> 32);
}

struct Report : ::testing::Test {
  void SetUp() override {
    do_defaults();
    name = nullptr;
    summary = 0;
    disassemble = 0;
    bbend = 1;
    dislimit1 = 0;
    model_reset();
    procedure_table.clear();
    n_procedures = 0;
    ncounts = 0;
  }
  // The whole report for these arguments.
  std::string report(std::vector<const char *> args) {
    args.insert(args.begin(), "drovel");
    return capture([&] { print(int(args.size()), const_cast<char **>(args.data())); });
  }
  void block(const std::vector<uint32_t> &words, uint32_t c, uint32_t taken = 0, bool counter = false) {
    text = words;
    text.push_back(0);
    text_offset = 0x400000 / 4;
    text_words = uint32_t(words.size());
    count = bbcount = c;
    takencount = taken;
    untakencount = counter ? c - taken : 0;
    analyze_bb(text.data(), nullptr, uint32_t(words.size()), 0x400000);
  }
};

constexpr uint32_t kNopWord = 0;
uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xffff);
}

TEST_F(Report, SummaryHeaderAndIssueZero) {
  block({kNopWord}, 5);
  summary = 1;
  EXPECT_EQ(report({"-summary", "prog"}),
            "drovel -summary prog:\n"
            "         5 (1.000) cycles (2.5e-07s @ 20.0MHz)\n"
            "         5 (1.000) instructions\n"
            "         0 (0.000) interlock cycles due to basic block boundary\n");
  // -issue 0: the issue-cycles line, after a blank line, in place of the
  // instruction line.
  SetUp();
  base_issue_cycles = 0;
  summary = 1;
  block({kNopWord}, 5);
  EXPECT_EQ(report({"-issue", "0", "prog"}),
            "drovel -issue 0 prog:\n"
            "         0 (0.000) cycles (0s @ 20.0MHz)\n"
            "\n"
            "         0 (0.000) instruction issue cycles\n"
            "         0 (0.000) interlock cycles due to basic block boundary\n");
  // The header of a preset run.
  SetUp();
  summary = 1;
  block({kNopWord}, 1);
  EXPECT_EQ(report({"-r4000", "prog"}).substr(0, 19), "drovel -r4000 prog:");
  // With a listing the report starts on a new page.
  SetUp();
  summary = 1;
  block({kNopWord}, 1);
  disassemble = 1;
  EXPECT_EQ(report({"-dis", "prog"}).substr(0, 8), "\fdrovel ");
}

TEST_F(Report, NothingExecuted) {
  EXPECT_EXIT(report({"prog"}), ::testing::ExitedWithCode(1), "^no instructions executed\\?\n$");
}

TEST_F(Report, CycleBreakdownLines) {
  // lw r2 then addu r3, r2, r2 (one-cycle result wait), 4 times; and the
  // 32-bit overflow warning from a cycle total past 2^32.
  block({I(35, 4, 2, 0), 0x00421821}, 4);
  summary = 1;
  minstall = 0;
  std::string r = report({"p"});
  EXPECT_NE(r.find("         4 (0.500) alu/shift/load result interlock cycles\n"), std::string::npos) << r;
  EXPECT_EQ(r.find("Warning"), std::string::npos);
  EXPECT_EQ(r.find("floating"), std::string::npos);
  set64(tot.cycles, 3ull << 32 | 5);
  r = report({"p"});
  EXPECT_NE(r.find(fmt("%10.0f (%5.3f) cycles", double(3ull << 32 | 5), double(3ull << 32 | 5) / 8)), std::string::npos)
      << r;
  EXPECT_NE(r.find("Warning: 32-bit overflow occurred 3 times in cycles calculation.\n"
                   "\t The 64-bit total instruction and cycle counts are correct,\n"
                   "\t but other statistics (32-bit counts) may be affected.\n"),
            std::string::npos);
  // The minimum-stall line names the setting.
  minstall = 3;
  tot.minstall_cycles = 8;
  r = report({"p"});
  EXPECT_NE(r.find("         8 (1.000) cycles to satisfy 3-cycle minimum stall\n"), std::string::npos) << r;
}

TEST_F(Report, MiscellaneousWithoutFloatingPoint) {
  block({I(35, 4, 2, 0), 0x00421821, kNopWord}, 2);
  dinstructions = tot.instructions.d();
  dcycles = tot.cycles.d();
  fp_result_wait_cycles = 0;
  std::string r = capture(print_miscellaneous_statistics);
  // 6 instructions: lw, addu, nop twice each; 8 cycles.
  EXPECT_NE(r.find("         2 (0.333) nops\n"), std::string::npos) << r;
  EXPECT_NE(r.find("         2 (0.333) alu (including logicals, shifts, traps)\n"), std::string::npos);
  EXPECT_NE(r.find("         0 (0.000) flops (0 mflop/s @ 20.0MHz)\n"), std::string::npos);
  EXPECT_EQ(r.find("floating"), std::string::npos);
  EXPECT_EQ(r.find("fp mul/add opportunities per"), std::string::npos);
  EXPECT_NE(r.find("         0 (0.000) fp multiply/add opportunities\n"), std::string::npos);
  EXPECT_EQ(r.find(") traps\n"), std::string::npos);
  EXPECT_NE(r.find("  3.0 instructions per basic block\n"), std::string::npos);
  EXPECT_NE(r.find("1.000 result interlocks per load\n"), std::string::npos);
  EXPECT_NE(r.find(" 0.0% load nops per nop\n"), std::string::npos);
  EXPECT_NE(r.find("100.0% other nops per nop\n"), std::string::npos);
  EXPECT_EQ(r.find("prediction"), std::string::npos);
}

TEST_F(Report, PredictionNeedsBranchesLeaningBothWays) {
  // bne +3 with a nop: taken 3 of 10 (leans untaken).
  block({I(5, 4, 5, 3), kNopWord}, 10, 3, true);
  dinstructions = tot.instructions.d();
  dcycles = tot.cycles.d();
  std::string r = capture(print_miscellaneous_statistics);
  EXPECT_EQ(r.find("feedback-based"), std::string::npos) << r;
  EXPECT_NE(r.find("        10 (0.500) conditional branches\n"), std::string::npos) << r;
  EXPECT_NE(r.find("         7 (0.350) untaken conditional branches\n"), std::string::npos);
  EXPECT_NE(r.find("         3 (0.150) taken conditional branches with bnop\n"), std::string::npos);
  // A second branch taken 8 of 10: both lines.  Predicted untaken: 10 of
  // 20 with 3 misses; taken: 10 with 2 misses; 40 instructions.
  block({I(5, 4, 5, 3), kNopWord}, 10, 8, true);
  dinstructions = tot.instructions.d();
  dcycles = tot.cycles.d();
  r = capture(print_miscellaneous_statistics);
  EXPECT_NE(r.find("feedback-based conditional branch prediction:\n"
                   "   50.0% branches predicted untaken, 30.0% misses,  7.50% per instruction\n"
                   "   50.0% branches predicted taken,   20.0% misses,  5.00% per instruction\n\n"),
            std::string::npos)
      << r;
}

TEST_F(Report, FloatingPointLines) {
  // mul.d f4, f0, f2 then add.d f6, f4, f8 (4 cycles on fmul's result)
  // and an add.s: no fmul among three would make the ratio infinite.
  const uint32_t muld = 0x46220102, addd = 0x46244180;
  block({muld, addd}, 1);
  dinstructions = tot.instructions.d();
  dcycles = tot.cycles.d();
  std::string r = capture(print_cycle_breakdown);
  EXPECT_NE(r.find("         4 (2.000) floating point result interlock cycles\n"), std::string::npos) << r;
  r = capture(print_miscellaneous_statistics);
  EXPECT_NE(r.find("         2 (1.000) flops"), std::string::npos) << r;
  EXPECT_NE(r.find("         1 (0.500) fp multiply/add opportunities\n"), std::string::npos);
  EXPECT_NE(r.find("1 fp mul/add opportunities per fmul\n2 fp interlocks per flop\n"), std::string::npos);
  EXPECT_NE(r.find("1.000 floating point result interlocks per interlock\n"
                   "  1.000 on fmul result (4.0 cycle average stall)\n\n"),
            std::string::npos);
  // Floating point without a multiply: the unguarded ratio.
  SetUp();
  block({0x46020000 /* add.s f0, f0, f2 */}, 1);
  dinstructions = tot.instructions.d();
  dcycles = tot.cycles.d();
  fp_result_wait_cycles = 0;
  r = capture(print_miscellaneous_statistics);
  volatile double zero = 0;
  EXPECT_NE(r.find(fmt("%.3g fp mul/add opportunities per fmul\n", zero / zero)), std::string::npos) << r;
}

TEST_F(Report, StallDistribution) {
  dinstructions = 5;
  dcycles = 5;
  tot.stall_count[0] = 5;
  EXPECT_EQ(capture(print_stall_distribution),
            "Stall distribution:\n"
            "   N   N-stalls     per instr     per stall     cycles     per instr  per stall cyc\n"
            "   0          5 100.0% 100.0%\n"
            "\n");
  // 9 instructions, 6 without a stall, 2 of 2 cycles and one of 25: 38
  // cycles, 29 beyond one per instruction.
  dinstructions = 9;
  dcycles = 38;
  tot.stall_count[0] = 6;
  tot.stall_count[2] = 2;
  tot.stall_count[20] = 1;
  EXPECT_EQ(capture(print_stall_distribution),
            "Stall distribution:\n"
            "   N   N-stalls     per instr     per stall     cycles     per instr  per stall cyc\n"
            "   0          6  66.7%  66.7%\n"
            "   2          2  22.2%  88.9%  66.7%  66.7%          4  44.4%  44.4%  13.8%  13.8%\n"
            ">=20          1  11.1% 100.0%  33.3% 100.0%         25 277.8% 322.2%  86.2% 100.0%\n"
            "\n");
}

TEST_F(Report, BlockSizes) {
  // Four blocks of 3 instructions, one cycle each.
  dinstructions = 12;
  set64(tot.bbs, 4);
  tot.bbdist[3] = 4;
  tot.bbcyclesdist[3] = 12;
  tot.bbsize_h = 4.0 / 3;
  tot.bbsize_g = 4 * std::log(3.0);
  tot.maxbbsize = 3;
  const double nan = std::nan("");
  EXPECT_EQ(capture(print_bb_distribution),
            "Basic block size in instructions distribution:\n"
            "size      count     per instr        per bb      instr     per instr   cpi\n"
            "   3          4  33.3%  33.3% 100.0% 100.0%         12 100.0% 100.0%  1.00\n"
            "Basic block size\n"
            "  harmonic mean      3.0\n"
            "  geometric mean     3.0\n"
            "  arithmetic mean    3.0\n"
            "  median             3.5\n" +
                fmt("  at basic block quartiles: 1 %.1f %.1f %.1f 3\n", 3 + 0.25, nan, nan) +
                fmt("  at instruction quartiles: 1 %.1f %.1f %.1f 3\n", 3 + 0.25, nan, nan) + "\n");

  // A block of 2 and two of 25: the middle block is in the 20-and-more row.
  SetUp();
  dinstructions = 52;
  set64(tot.bbs, 3);
  tot.bbdist[2] = 1;
  tot.bbdist[20] = 2;
  tot.bbcyclesdist[2] = 2;
  tot.bbcyclesdist[20] = 100;
  tot.bbsize_h = 0.5 + 2.0 / 25;
  tot.bbsize_g = std::log(2.0) + 2 * std::log(25.0);
  tot.maxbbsize = 25;
  std::string r = capture(print_bb_distribution);
  EXPECT_NE(r.find("   2          1   1.9%   1.9%  33.3%  33.3%          2   3.8%   3.8%  1.00\n"
                   ">=20          2   3.8%   5.8%  66.7% 100.0%         50  96.2% 100.0%  2.00\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find(fmt("  median           %5.1f\n", nan)), std::string::npos) << r;
  EXPECT_NE(r.find("  arithmetic mean   17.3\n"), std::string::npos);
  // Only the first row begins inside a block quartile (the first: 2 + 25
  // / 33.3); the last row writes no block quartile.
  EXPECT_NE(r.find(fmt("  at basic block quartiles: 1 %.1f %.1f %.1f 25\n", 2 + 25 / (100.0 / 3), nan, nan)),
            std::string::npos)
      << r;
  EXPECT_NE(r.find(fmt("  at instruction quartiles: 1 %.1f %.1f %.1f 25\n", nan, nan, nan)), std::string::npos) << r;
}

TEST_F(Report, AnnulledSlotsPastTheLastQuartile) {
  // beql never taken, 10 times: its annulled delay slot leaves 10
  // executed instructions for 20 in two-word blocks; then 3 nops once.
  // The second row begins past every instruction quartile and writes none.
  block({I(20, 4, 5, 4), 0x00421821}, 10, 0, true);
  block({kNopWord, kNopWord, kNopWord}, 1);
  dinstructions = tot.instructions.d();
  ASSERT_EQ(dinstructions, 13);
  const double nan = std::nan("");
  std::string r = capture(print_bb_distribution);
  EXPECT_NE(r.find(fmt("  median           %5.1f\n", 2 + 5.5 / 10)), std::string::npos) << r;
  EXPECT_NE(r.find(fmt("  at basic block quartiles: 1 %.1f %.1f %.1f 3\n", 2 + 25 / (10 / 11.0 * 100), nan, nan)),
            std::string::npos)
      << r;
  EXPECT_NE(r.find(fmt("  at instruction quartiles: 1 %.1f %.1f %.1f 3\n", 2 + 0.25 * 13 / 20, nan, nan)),
            std::string::npos)
      << r;
}

TEST_F(Report, InstructionConcentration) {
  // Blocks at words 0 (5 times, 3 long, with a taken counter), 3 (never
  // run) and 5 (10 times, 4 long); the terminator at 9.
  std::vector<uint32_t> a = {0, 0, 3, 5, 9}, c = {5, 2, 0, 10};
  bbaddrs = a.data();
  bbcounts = c.data();
  ncounts = 4;
  dinstructions = 55;
  EXPECT_EQ(capture(print_instruction_concentration),
            "Instruction concentration:\n"
            "         1  18.2%\n"
            "         2  36.4%\n"
            "         4  72.7%\n"
            "         7 100.0%\n\n");
  // Two blocks run 10 and 5 times with 4 and 2 instructions.
  std::vector<uint32_t> a2 = {0, 4, 6}, c2 = {10, 5};
  bbaddrs = a2.data();
  bbcounts = c2.data();
  ncounts = 2;
  dinstructions = 50;
  EXPECT_EQ(capture(print_instruction_concentration),
            "Instruction concentration:\n"
            "         1  20.0%\n"
            "         2  40.0%\n"
            "         4  80.0%\n"
            "         6 100.0%\n\n");
  // None executed.
  std::vector<uint32_t> c3 = {0, 0};
  bbaddrs = a2.data();
  bbcounts = c3.data();
  EXPECT_EQ(capture(print_instruction_concentration), "Instruction concentration:\n         0 100.0%\n\n");
}

TEST_F(Report, SavesAndFrameSizes) {
  // No procedure table: no rows, 0 entries and NaN ratios.
  dinstructions = 10;
  loads = stores = 0;
  volatile double zero = 0;
  const double q = zero / zero;
  EXPECT_EQ(capture(print_register_save_restore),
            "Callee registers saved/restored at entry/exit:\n"
            "   N      entry entry%   cum%  regs%   cum% instr%   cum%\n"
            "Total procedure entries: 0\n"
            "Total register save/restore instructions: 0 (0.0%)\n" +
                fmt("Average registers saved per entry: %.1f\n", q) +
                fmt("Register saves: %.1f%% of stores, register restores: %.1f%% of loads\n"
                    "  save+restore: %.1f%% of loads+stores\n\n",
                    q, q, q));
  EXPECT_EQ(capture(print_framesize_distribution), "Frame size distribution in bits:\n\n");

  // Two entries saving 3 registers, two saving all 64 (a row of its own).
  dinstructions = 1000;
  loads = 200;
  stores = 100;
  tot.registers_saved[3] = 2;
  tot.registers_saved[64] = 2;
  tot.framesize_bits[0] = 1;
  tot.framesize_bits[5] = 3;
  EXPECT_EQ(capture(print_register_save_restore),
            "Callee registers saved/restored at entry/exit:\n"
            "   N      entry entry%   cum%  regs%   cum% instr%   cum%\n"
            "   3          2  50.0%  50.0%   4.5%   4.5%   1.2%   1.2%\n"
            "  64          2  50.0% 100.0%  95.5% 100.0%  25.6%  26.8%\n"
            "Total procedure entries: 4\n"
            "Total register save/restore instructions: 134 (26.8%)\n"
            "Average registers saved per entry: 33.5\n"
            "Register saves: 134.0% of stores, register restores: 67.0% of loads\n"
            "  save+restore: 89.3% of loads+stores\n\n");
  // The frame sizes stop once every entry is shown.
  tot.framesize_bits[9] = 7;
  EXPECT_EQ(capture(print_framesize_distribution),
            "Frame size distribution in bits:\n"
            "   0          1  25.0%  25.0%\n"
            "   5          3  75.0% 100.0%\n\n");
}

TEST_F(Report, OpcodeFrequencies) {
  dinstructions = 8;
  tot.opcount[0] = 5;       // the SPECIAL class
  tot.opcount[64 + 33] = 3;  // addu
  tot.opcount[35] = 3;       // lw
  tot.opcount[kNop] = 2;
  tot.s_opcount[0] = 2;
  tot.s_opcount[35] = 2;
  tot.s_opcount[64 + 33] = 1;
  tot.s_opcount[kNop] = 1;
  tot.s_instructions = 4;
  tot.s_bbs = 3;
  EXPECT_EQ(capture(print_opcode_frequency),
            "Opcode distribution:\n" + fmt("%8s          5   62.50%% *instruction class*\n", special().c_str()) +
                "      lw          3   37.50%   37.5%\n"
                "    addu          3   37.50%   75.0%\n"
                "     nop          2   25.00%  100.0%\n\n");
  // Sorted in place, equal counts in index order.
  EXPECT_EQ(std::string(opname[1]), "lw");
  EXPECT_EQ(std::string(opname[2]), "addu");
  EXPECT_EQ(tot.opcount[4], 0u);
  EXPECT_EQ(capture(print_static_opcode_frequency),
            "4 static instructions\n3 static basic blocks\n1.3 static instructions per basic block\n"
            "Static opcode frequency\n" +
                fmt("%8s          2   50.00%%\n", special().c_str()) +
                "      lw          2   50.00%\n"
                "    addu          1   25.00%\n"
                "     nop          1   25.00%\n\n");
}

TEST_F(Report, WidthHistograms) {
  dinstructions = 10;
  tot.loadstore_bits[17] = 1;  // displacement 0
  tot.loadstore_bits[16] = 1;  // displacement -1
  EXPECT_EQ(capture([] { print_bitlength(tot.loadstore_bits, "Load/store displacement"); }),
            "Load/store displacement   20.0%\n"
            "size                0-extend                1-extend sign-extend\n"
            "   0         1  50.0%  50.0%         1  50.0%  50.0%\n"
            "   1         0   0.0%  50.0%         0   0.0%  50.0%  100.0%\n\n");
  // 5 (three bits zero-extended) and -3 three times (two bits
  // one-extended): as signed fields -3 needs 3 bits and 5 needs 4, where
  // the rows stop.
  tot.addi_bits[17 + 3] = 1;
  tot.addi_bits[17 - 3] = 3;
  EXPECT_EQ(capture([] { print_bitlength(tot.addi_bits, "ADD immediate"); }),
            "ADD immediate   40.0%\n"
            "size                0-extend                1-extend sign-extend\n"
            "   0         0   0.0%   0.0%         0   0.0%   0.0%\n"
            "   1         0   0.0%   0.0%         0   0.0%   0.0%    0.0%\n"
            "   2         0   0.0%   0.0%         3  75.0%  75.0%    0.0%\n"
            "   3         1  25.0%  25.0%         0   0.0%  75.0%   75.0%\n"
            "   4         0   0.0%  25.0%         0   0.0%  75.0%  100.0%\n\n");
  EXPECT_EQ(capture([] { print_bitlength(tot.lui_bits, "LUI"); }), "");
}

TEST_F(Report, RegisterUse) {
  tot.register_use[0] = 9;  // left out of the total
  tot.register_use[2] = 3;
  tot.register_use[29] = 1;
  tot.base_register_use[29] = 1;
  tot.fp_register_use[4] = 2;
  tot.fp_register_use[6] = 2;
  EXPECT_EQ(capture(print_register_use),
            "Register usage\n         use count    %reg base count  %reg\n"
            "  r2\t         3  75.00%          0   0.00%\n"
            "  r29\t         1  25.00%          1  25.00%\n\n"
            "Float register usage\n"
            "  f4\t         2  50.00%\n"
            "  f6\t         2  50.00%\n");
  tot = Totals();
  EXPECT_EQ(capture(print_register_use), "");
}

TEST_F(Report, ProcedureProfile) {
  // 45 procedures; procedure k took k + 1 cycles in k + 1 instructions in
  // one call.  The last has no name.
  std::vector<std::string> names;
  for (int k = 0; k < 45; k++) names.push_back("p" + std::to_string(k));
  for (uint32_t k = 0; k < 45; k++) {
    Procedure p{};
    p.name = k == 44 ? nullptr : names[k].c_str();
    p.address = 0x400000 + 16 * k;
    p.calls = 1;
    p.cycles[0] = p.instructions[0] = k + 1;
    procedure_table.push_back(p);
  }
  Procedure end{};
  end.address = 0xffffffffu;
  procedure_table.push_back(end);
  n_procedures = 45;
  dcycles = 45 * 46 / 2;
  std::string r = capture(print_profile);
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = r.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(r.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 42u);  // a blank line, the title, 40 rows
  EXPECT_EQ(lines[1], "    cycles %cycles  cum%     instrs  c/i      calls     c/call name");
  EXPECT_EQ(lines[2], "        45   4.3%   4.3%         45  1.0          1         45 0x4002c0");
  EXPECT_EQ(lines[3], "        44   4.3%   8.6%         44  1.0          1         44 p43");
  EXPECT_EQ(lines[41].substr(lines[41].size() - 3), " p5");
  EXPECT_EQ(procedure_table[45].address, 0xffffffffu);
  // A procedure that never ran ends the rows.
  SetUp();
  Procedure a{}, b{};
  a.name = "ran";
  a.cycles[1] = 1;  // 2^32 cycles: compared as 64 bits
  a.instructions[0] = 7;
  b.name = "idle";
  procedure_table = {b, a, end};
  n_procedures = 2;
  dcycles = 4294967296.0;
  r = capture(print_profile);
  volatile double zero = 0;
  EXPECT_EQ(r, "\n    cycles %cycles  cum%     instrs  c/i      calls     c/call name\n" +
                   fmt("4294967296 100.0%% 100.0%%          7 %4.1f          0 %10.0f ran\n", 4294967296.0 / 7,
                       4294967296.0 / zero));
}

}  // namespace
