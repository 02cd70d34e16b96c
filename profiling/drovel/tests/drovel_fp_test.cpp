// drovel's floating-point timing on small blocks worked out by hand: the
// latency and stage-mask tables, each unit model, the operand and result
// rules, the moves, branches, loads and stores of coprocessor 1, and the
// saturated masks of very long latencies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "drovel.h"
#include "inputs.h"
#include "model.h"

namespace {

using namespace drovel;

constexpr uint32_t kS = 16, kD = 17, kW = 20;
uint32_t fp(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft) {
  return 17u << 26 | fmt << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}
uint32_t add_s(uint32_t fd, uint32_t fs, uint32_t ft) { return fp(kS, 0, fd, fs, ft); }
uint32_t mul_s(uint32_t fd, uint32_t fs, uint32_t ft) { return fp(kS, 2, fd, fs, ft); }
uint32_t div_s(uint32_t fd, uint32_t fs, uint32_t ft) { return fp(kS, 3, fd, fs, ft); }
uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xffff);
}
uint32_t cop1(uint32_t fmt, uint32_t rt, uint32_t fs) { return 17u << 26 | fmt << 21 | rt << 16 | fs << 11; }
constexpr uint32_t kNopWord = 0;
constexpr uint32_t kBase = 0x400000;

std::string capture(int fd, const std::function<void()> &fn) {
  std::fflush(nullptr);
  FILE *f = std::tmpfile();
  int saved = dup(fd);
  dup2(fileno(f), fd);
  fn();
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  std::rewind(f);
  std::string s;
  char b[4096];
  size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  std::fclose(f);
  return s;
}

struct Fp : ::testing::Test {
  void SetUp() override {
    do_defaults();
    name = nullptr;
    bbend = 1;
    disassemble = 0;
    dislimit1 = 0;
    model_reset();
    procedure_table.clear();
    n_procedures = 0;
  }
  // Times the words as one block executed c times.
  void run(std::vector<uint32_t> words, uint32_t c = 1) {
    text = words;
    text.push_back(0);
    text_offset = kBase / 4;
    text_words = uint32_t(words.size());
    count = bbcount = c;
    takencount = untakencount = 0;
    analyze_bb(text.data(), nullptr, uint32_t(words.size()), kBase);
  }
  void preset(const char *opt) {
    const char *argv[] = {"drovel", opt, "p"};
    name = nullptr;
    command_line(3, const_cast<char **>(argv));
  }
  uint64_t cycles() const { return tot.cycles.u(); }
};

TEST(FpTables, LatencyRowsAndShape) {
  do_defaults();
  // Entries present per processor: R2010 lacks sqrt and the four
  // conversions to word; the others have every operation.
  struct {
    unsigned *t;
    int nonzero;
  } shape[] = {{r2010_latency, 54}, {r4010_latency, 62}, {vrx_latency, 62}, {orion_latency, 62}};
  for (auto &s : shape) {
    int n = 0;
    for (unsigned f = 0; f < 64; f++)
      for (unsigned fmt = 16; fmt <= 20; fmt++) {
        const unsigned v = fp_entry(s.t, f, fmt);
        n += v != 0;
        const bool absent = fmt == 18 || fmt == 19 || (fmt == 20 && f != 32 && f != 33) || (f >= 8 && f <= 11) ||
                            (f >= 16 && f <= 31) || f == 34 || f == 35 || (f >= 37 && f <= 47);
        if (absent) {
          EXPECT_EQ(v, 0u) << f << " " << fmt;
        }
      }
    EXPECT_EQ(n, s.nonzero);
    // The sixteen compares are one value.
    for (unsigned f = 49; f < 64; f++) EXPECT_EQ(fp_entry(s.t, f, 17), fp_entry(s.t, 48, 16));
  }
  struct {
    unsigned *t;
    unsigned funct, fmt, want;
  } rows[] = {
      {r2010_latency, 1, kD, 2},    {r2010_latency, 2, kS, 4},    {r2010_latency, 3, kD, 19},
      {r2010_latency, 4, kS, 0},    {r2010_latency, 13, kS, 0},   {r2010_latency, 32, kS, 1},
      {r2010_latency, 32, kD, 2},   {r2010_latency, 33, kW, 3},   {r2010_latency, 36, kD, 2},
      {r4010_latency, 3, kS, 23},   {r4010_latency, 4, kD, 112},  {r4010_latency, 5, kS, 2},
      {r4010_latency, 6, kD, 1},    {r4010_latency, 15, kD, 4},   {r4010_latency, 32, kW, 6},
      {r4010_latency, 33, kS, 2},   {r4010_latency, 33, kD, 0},   {r4010_latency, 55, kS, 3},
      {vrx_latency, 0, kS, 3},      {vrx_latency, 2, kS, 11},     {vrx_latency, 4, kS, 28},
      {vrx_latency, 7, kD, 1},      {vrx_latency, 33, kW, 4},     {vrx_latency, 32, kD, 2},
      {orion_latency, 2, kD, 8},    {orion_latency, 3, kD, 60},   {orion_latency, 4, kS, 30},
      {orion_latency, 4, kD, 59},   {orion_latency, 33, kW, 6},   {orion_latency, 63, kD, 3},
      {orion_latency, 12, kS, 4},   {orion_latency, 5, kD, 1},
  };
  for (auto &r : rows) EXPECT_EQ(fp_entry(r.t, r.funct, r.fmt), r.want) << r.funct << " " << r.fmt;
}

TEST(FpTables, StageMasks) {
  auto a = [](unsigned f, unsigned fmt) { return r4010_a[f * 5 + fmt - 16]; };
  auto s = [](unsigned f, unsigned fmt) { return r4010_s[f * 5 + fmt - 16]; };
  int na = 0, ns = 0;
  for (int k = 0; k < 64 * 5; k++) na += r4010_a[k] != 0, ns += r4010_s[k] != 0;
  EXPECT_EQ(na, 60);  // mov has no stage use; mul no S stage
  EXPECT_EQ(ns, 58);
  EXPECT_EQ(a(0, kS), 0x6u);
  EXPECT_EQ(s(1, kD), 0xau);
  EXPECT_EQ(a(2, kS), 0x20u);
  EXPECT_EQ(a(2, kD), 0x40u);
  EXPECT_EQ(s(2, kD), 0u);
  EXPECT_EQ(a(3, kS), 0xf000eu);
  EXPECT_EQ(s(3, kD), 0x6u);
  EXPECT_EQ(s(4, kS), 0xfffffffeu);
  EXPECT_EQ(a(6, kS), 0u);
  EXPECT_EQ(a(7, kD), 0x2u);
  EXPECT_EQ(s(14, kS), 0xeu);
  EXPECT_EQ(a(32, kS), 0u);
  EXPECT_EQ(a(32, kW), 0x1eu);
  EXPECT_EQ(s(33, kS), 0x2u);
  EXPECT_EQ(a(33, kD), 0u);
  EXPECT_EQ(s(36, kD), 0xeu);
  EXPECT_EQ(a(63, kS), 0xeu);
  EXPECT_EQ(a(47, kS), 0u);
}

TEST(FpTables, SaturatedShift) {
  EXPECT_EQ(shl_sat(1, 0), 1u);
  EXPECT_EQ(shl_sat(1, 31), 0x80000000u);
  EXPECT_EQ(shl_sat(1, 32), 0xffffffffu);
  EXPECT_EQ(shl_sat(1, 200), 0xffffffffu);
  EXPECT_EQ(shl_sat(7, 30), 0xc0000000u);
  EXPECT_EQ(shl_sat(7, -1), 0u);
  EXPECT_EQ(shl_sat(0, 40), 0u);
}

TEST_F(Fp, MultiplyThenDependentAdd) {
  // mul.d f4, f0, f2 then add.d f6, f4, f8: f4 is ready at 5, the add
  // issues at 1 and waits 4.
  run({fp(kD, 2, 4, 0, 2), fp(kD, 0, 6, 4, 8)});
  EXPECT_EQ(tot.fpop_wait_cycles[162], 4u);
  EXPECT_EQ(tot.fpop_use_count[162], 1u);
  EXPECT_EQ(tot.fp_muladd_count, 1u);
  EXPECT_EQ(tot.stall_count[4], 1u);
  EXPECT_EQ(tot.opcount[162], 1u);
  EXPECT_EQ(tot.opcount[160], 1u);
  EXPECT_EQ(tot.opcount[17], 2u);
  EXPECT_EQ(tot.fp_register_use[4], 2u);
  EXPECT_EQ(tot.fp_register_use[6], 1u);
  EXPECT_EQ(tot.bbend_cycles.u(), 1u);  // the add's result at 7
  EXPECT_EQ(cycles(), 7u);
  // The same pair 10 times: every figure ten-fold.
  SetUp();
  run({fp(kD, 2, 4, 0, 2), fp(kD, 0, 6, 4, 8)}, 10);
  EXPECT_EQ(tot.fpop_wait_cycles[162], 40u);
  EXPECT_EQ(tot.fp_muladd_count, 10u);
  EXPECT_EQ(cycles(), 70u);
}

TEST_F(Fp, IllegalOperationsCostNothing) {
  std::string err = capture(2, [&] { run({fp(kS, 4, 0, 2, 0)}); });  // sqrt.s: no R2010 entry
  EXPECT_EQ(err, "Illegal fp instruction 46001004 at 16#400000\n");
  EXPECT_EQ(tot.opcount[164], 1u);
  EXPECT_EQ(cycles(), 1u);
  EXPECT_EQ(tot.fp_register_use[0] + tot.fp_register_use[2], 0u);
  // A function outside every group, and a format without arithmetic.
  SetUp();
  err = capture(2, [&] { run({fp(kS, 9, 0, 2, 0), cop1(1, 0, 0)}); });
  EXPECT_EQ(err, "Illegal fp instruction 46001009 at 16#400000\nIllegal fp instruction 44200000 at 16#400004\n");
  EXPECT_EQ(cycles(), 2u);
}

TEST_F(Fp, DivideUnitAndVrxSerialisation) {
  run({div_s(0, 2, 4), div_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_divide_unit_wait_cycles.u(), 11u);
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 0u);
  EXPECT_EQ(cycles(), 24u);  // 1 + 11 + 1, then the second's 11 to its result

  SetUp();
  preset("-vrx");
  run({add_s(0, 2, 4), add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_other_wait_cycles.u(), 2u);
  EXPECT_EQ(cycles(), 6u);
}

TEST_F(Fp, PipelinedUnits) {
  const char *argv[] = {"drovel", "-pipelined_fp", "1", "1", "1", "1", "p"};
  name = nullptr;
  command_line(7, const_cast<char **>(argv));
  // Independent operations one per cycle; the drain waits for the last.
  run({add_s(0, 2, 4), mul_s(6, 8, 10), add_s(12, 14, 16)});
  EXPECT_EQ(tot.fp_other_wait_cycles.u() + tot.fp_add_unit_wait_cycles.u() + tot.fp_multiply_unit_wait_cycles.u(), 0u);
  EXPECT_EQ(cycles(), 4u);  // the last add's result at 2 + 2
  // A dependent one waits for its operand.
  SetUp();
  command_line(7, const_cast<char **>(argv));
  run({add_s(0, 2, 4), add_s(6, 0, 0)});
  EXPECT_EQ(tot.fpop_wait_cycles[160], 1u);
  EXPECT_EQ(tot.fpop_use_count[160], 2u);
  // An issue interval of 2 for the whole unit.
  SetUp();
  const char *argv2[] = {"drovel", "-pipelined_fp", "2", "1", "1", "1", "p"};
  name = nullptr;
  command_line(7, const_cast<char **>(argv2));
  run({add_s(0, 2, 4), add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_other_wait_cycles.u(), 1u);
}

TEST_F(Fp, CompareThenBranch) {
  fp_entry(fp_latency, 50, kS) = 3;  // as -fcmp 3 sets it
  // c.eq.s f0, f2; bc1t +2 (delay slot nop): the branch waits for the
  // condition, ready at 3.
  run({fp(kS, 50, 0, 0, 2), cop1(8, 1, 0) | 2, kNopWord});
  EXPECT_EQ(tot.fp_cond_wait_cycles.u(), 2u);
  EXPECT_EQ(tot.opcount[kBc1t], 1u);
  EXPECT_EQ(tot.opcount[17], 2u);
  EXPECT_EQ(tot.opcount[208 + 2], 1u);
  EXPECT_EQ(tot.skip, 1u);
  EXPECT_EQ(tot.opcount[kBnop], 1u);
  // bc1fl sets the annul flag: its delay slot runs only when taken.
  SetUp();
  text = {cop1(8, 2, 0) | 5, I(9, 4, 4, 1), 0};
  text_offset = kBase / 4;
  text_words = 2;
  count = bbcount = 10;
  takencount = 4;
  untakencount = 6;
  analyze_bb(text.data(), nullptr, 2, kBase);
  EXPECT_EQ(tot.opcount[kBc1fl], 10u);
  EXPECT_EQ(tot.annulled_instructions.u(), 6u);
  EXPECT_EQ(tot.opcount[9], 4u);
}

TEST_F(Fp, LoadsStoresAndMoves) {
  // ldc1 f2 then add.d f4, f2, f2: f2 and f3 ready at 2.
  run({I(53, 4, 2, 8), fp(kD, 0, 4, 2, 2)});
  EXPECT_EQ(tot.fpop_wait_cycles[53], 1u);
  EXPECT_EQ(tot.fpop_use_count[53], 2u);
  EXPECT_EQ(tot.base_register_use[4], 1u);
  EXPECT_EQ(tot.loadstore_bits[17 + 4], 1u);  // displacement 8
  EXPECT_EQ(cycles(), 4u);                    // 1 + 2, then the result at 2 + 2
  // The odd partner of a double is waited for on its own: lwc1 f3 makes
  // it late while f2 is ready.
  SetUp();
  fp_load_latency = 4;
  run({I(49, 4, 3, 0), fp(kD, 0, 4, 2, 2)});
  EXPECT_EQ(tot.fpop_wait_cycles[49], 3u);
  // swc1 waits for its value; mtc1 makes one with the load latency, mfc1
  // waits for it.
  SetUp();
  run({add_s(2, 4, 6), I(57, 29, 2, 16)});
  EXPECT_EQ(tot.fpop_wait_cycles[160], 1u);
  EXPECT_EQ(tot.sp_displacement_bits[17 + 5], 1u);
  SetUp();
  run({cop1(4, 5, 7), cop1(0, 6, 7), I(9, 6, 2, 1)});
  EXPECT_EQ(tot.opcount[kMtc1], 1u);
  EXPECT_EQ(tot.opcount[kMfc1], 1u);
  EXPECT_EQ(tot.opcount[17], 2u);
  EXPECT_EQ(tot.fpop_wait_cycles[kMtc1], 1u);  // f7 ready at 2, mfc1 at 1
  EXPECT_EQ(tot.result_wait_cycles.u(), 1u);    // r6 ready at 2 + 2, addiu at 3
  EXPECT_EQ(tot.register_use[6], 2u);
  EXPECT_EQ(tot.fp_register_use[7], 2u);
  // ctc1 waits for the unit and holds it for the load latency; cfc1 waits
  // for that.
  SetUp();
  run({add_s(0, 2, 4), cop1(6, 5, 31), cop1(2, 6, 31)});
  EXPECT_EQ(tot.opcount[kCtc1], 1u);
  EXPECT_EQ(tot.opcount[kCfc1], 1u);
  EXPECT_EQ(tot.fp_other_wait_cycles.u(), 1u + 1u);  // ctc1 at 1 for 2; cfc1 at 3 for 4
}

TEST_F(Fp, RegisterThirtyOneHasNoPartner) {
  // ldc1 f31 and a double written to f31 touch f31 alone; f0's producer
  // stays unknown (entry 0) for the adds that read it.
  run({I(53, 4, 31, 0), fp(kD, 0, 31, 2, 2), add_s(2, 0, 0)});
  EXPECT_EQ(tot.fpop_use_count[0], 2u + 2u);
  EXPECT_EQ(tot.fpop_use_count[2], 0u);
  EXPECT_EQ(tot.fpop_use_count[53], 0u);
  EXPECT_EQ(tot.fpop_wait_cycles[0] + tot.fpop_wait_cycles[2], 0u);
}

TEST_F(Fp, DefaultModelSharedAddUnit) {
  // mul.s holds the add unit at its first and fourth cycles; two adds in
  // its shadow: the second finds cycles 2 and 3 taken.
  run({mul_s(0, 2, 4), add_s(6, 8, 10), add_s(12, 14, 16)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 2u);
  EXPECT_EQ(tot.fp_multiply_unit_wait_cycles.u(), 0u);
  EXPECT_EQ(cycles(), 6u);
  // Two multiplies: the second waits for the multiplier.
  SetUp();
  run({mul_s(0, 2, 4), mul_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_multiply_unit_wait_cycles.u(), 3u);
}

TEST_F(Fp, R4000ThreeMasks) {
  preset("-r4000");
  // Two adds of latency 4: the second meets the first's A stage, then its
  // S stage, and issues at 3, overlapping the first's last cycle.
  run({add_s(0, 2, 4), add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 2u);
  EXPECT_EQ(tot.fp_overlap_cycles, 1u);
  EXPECT_EQ(cycles(), 7u);
  // Multiplies free the multiplier 4 cycles before their result.
  SetUp();
  preset("-r4000");
  run({mul_s(0, 2, 4), mul_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_multiply_unit_wait_cycles.u(), 2u);  // ready at 7 - 4 = 3
}

TEST_F(Fp, OrionUnits) {
  preset("-orion");
  run({add_s(0, 2, 4), add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 3u);
  EXPECT_EQ(cycles(), 8u);
  SetUp();
  preset("-orion");
  run({mul_s(0, 2, 4), mul_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 1u);
  EXPECT_EQ(tot.fp_multiply_unit_wait_cycles.u(), 4u);
  // An integer multiply waits for the floating-point unit and issues in 4.
  SetUp();
  preset("-orion");
  run({add_s(0, 2, 4), 0x00850018 /* mult a0, a1 */});
  EXPECT_EQ(tot.fp_other_wait_cycles.u(), 3u);
  EXPECT_EQ(tot.instruction_issue_cycles.u(), 5u);
  EXPECT_EQ(cycles(), 14u);  // the product at 4 + 10
}

TEST_F(Fp, ParallelUnits) {
  // -full_parallel_fp: each unit busy for the whole operation; the adds
  // do not meet the multiply.
  fp_pipelining = 6;
  run({div_s(0, 2, 4), div_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_divide_unit_wait_cycles.u(), 11u);
  SetUp();
  fp_pipelining = 6;
  run({mul_s(0, 2, 4), kNopWord, add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 0u);
  // -parallel_fp_1end: the multiply's last cycle takes the shared add
  // unit, which the add wants at the same time.
  SetUp();
  fp_pipelining = 7;
  run({mul_s(0, 2, 4), kNopWord, add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 1u);
  EXPECT_EQ(tot.fp_overlap_cycles, 1u);
  EXPECT_EQ(cycles(), 5u);
}

TEST_F(Fp, LongLatenciesSaturate) {
  // -fadd 40: an add holds the shared unit for the whole window of 32
  // cycles; the next waits until it is clear.
  fp_entry(fp_latency, 0, kS) = 40;
  run({add_s(0, 2, 4), add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 31u);
  // -fdiv 2: the divide's mask reserves only its first cycle.
  SetUp();
  fp_entry(fp_latency, 3, kS) = 2;
  run({div_s(0, 2, 4), div_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_divide_unit_wait_cycles.u(), 1u);
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 0u);
  // -r4000 with -fmul 2: the multiplier is free at once, never before the
  // block began.
  SetUp();
  preset("-r4000");
  fp_entry(fp_latency, 2, kS) = 2;
  run({mul_s(0, 2, 4), mul_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_multiply_unit_wait_cycles.u(), 0u);
  // -fmul 33 under the default model: a full reservation, no fault.
  SetUp();
  fp_entry(fp_latency, 2, kS) = 33;
  run({mul_s(0, 2, 4), add_s(6, 8, 10)});
  EXPECT_EQ(tot.fp_add_unit_wait_cycles.u(), 31u);
}

}  // namespace
