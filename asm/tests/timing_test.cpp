// The processor timing models: starting values, the latency and stage tables
// and what each processor option changes, against values worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "timing.h"

namespace {

struct Snapshot {
  std::vector<int32_t> v;
  const int32_t (*table)[5];
  bool operator==(const Snapshot &) const = default;
};

Snapshot snap() {
  return {{branch_latency, branch_repeat, add_latency, add_repeat, logical_latency, logical_repeat,
           shift_latency, shift_repeat, load_latency, fp_load_latency, load_bus_time, store_bus_time,
           fp_load_bus_time, fp_store_bus_time, multiply_latency, divide_latency, dmultiply_latency,
           ddivide_latency, fp_repeat, fp_add_repeat, fp_mul_repeat, fp_div_repeat, mad_latency[0],
           mad_latency[1], nops, fp_pipelining},
          fp_latency};
}

TEST(Timing, StartsAsMipsOne) {
  // Before any reset the static start-up values are already in place.
  EXPECT_EQ(fp_latency, r3010_latency);
  const Snapshot start{{2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 12, 35, 18, 133, 1, 1, 1, 1, 6, 6, 1, 1},
                       r3010_latency};
  EXPECT_EQ(snap(), start);
  reorganize_mips4();
  reset_timing();
  EXPECT_EQ(snap(), start);
}

// Each option changes only its own variables; the rest keep what they held.
TEST(Timing, OptionsSetTheirVariablesOnly) {
  reset_timing();
  reorganize_mips2();
  EXPECT_EQ(snap(), (Snapshot{{2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 2, 2, 10, 37, 18, 133, 1, 1, 1, 1, 6, 6, 0, 2},
                              mips2_latency}));
  reorganize_r6000();  // sets the floating-point bus times back to 1
  EXPECT_EQ(snap(), (Snapshot{{2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 17, 37, 18, 133, 1, 1, 1, 1, 6, 6, 0, 4},
                              r6000_latency}));
  reorganize_r4000();  // leaves the bus times as the R6000 model set them
  EXPECT_EQ(snap(), (Snapshot{{2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 1, 1, 10, 69, 18, 133, 1, 1, 1, 1, 6, 6, 0, 3},
                              r4000_latency}));
  reorganize_mips4();
  EXPECT_EQ(snap(), (Snapshot{{2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 2, 2, 10, 69, 18, 133, 2, 2, 2, 100, 6, 6, 0, 7},
                              mips4_latency}));
  // The repeat rates mips4 set survive a later R4000 option.
  reorganize_r4000();
  EXPECT_EQ(fp_div_repeat, 100);
  EXPECT_EQ(fp_pipelining, 3);
  reset_timing();
}

struct Entry {
  const FpLatencyTable *t;
  uint32_t fn, fmt;
  int32_t want;
};

TEST(Timing, LatencyTables) {
  const Entry cases[] = {
      {&r3010_latency, 0, 16, 2},  {&r3010_latency, 2, 17, 5},   {&r3010_latency, 3, 17, 19},
      {&r3010_latency, 4, 16, 0},  {&r3010_latency, 32, 20, 3},  {&r3010_latency, 33, 16, 1},
      {&r3010_latency, 36, 17, 2}, {&r3010_latency, 60, 17, 1},  {&r3010_latency, 13, 16, 0},
      {&mips2_latency, 3, 17, 32}, {&mips2_latency, 4, 16, 48},  {&mips2_latency, 37, 16, 7},
      {&mips2_latency, 32, 16, 0}, {&mips2_latency, 6, 17, 2},   {&mips2_latency, 9, 17, 4},
      {&r4000_latency, 3, 17, 36}, {&r4000_latency, 4, 17, 112}, {&r4000_latency, 2, 16, 7},
      {&r4000_latency, 33, 20, 5}, {&r4000_latency, 50, 16, 3},  {&r4000_latency, 6, 16, 1},
      {&r6000_latency, 0, 17, 3},  {&r6000_latency, 4, 17, 36},  {&r6000_latency, 8, 16, 0},
      {&r6000_latency, 15, 17, 3}, {&r6000_latency, 32, 17, 3},  {&mips4_latency, 2, 17, 6},
      {&mips4_latency, 5, 16, 1},  {&mips4_latency, 33, 20, 6},  {&mips4_latency, 37, 17, 0},
      {&r4010_a, 2, 17, 0x40},     {&r4010_a, 3, 16, 0xf000e},   {&r4010_a, 4, 17, int32_t(0xfffffffeu)},
      {&r4010_a, 37, 16, 0x22},    {&r4010_a, 33, 20, 0x1e},     {&r4010_s, 0, 16, 0xa},
      {&r4010_s, 2, 16, 0},        {&r4010_s, 37, 17, 8},        {&r4010_s, 63, 17, 0xe},
      {&r4010_s, 6, 16, 0},
  };
  for (const Entry &c : cases)
    EXPECT_EQ((*c.t)[c.fn][c.fmt - 16], c.want) << "function " << c.fn << " format " << c.fmt;
  // Columns 18 and 19 and the unlisted functions are empty in every table.
  for (const FpLatencyTable *t : {&r3010_latency, &mips2_latency, &r4000_latency, &r6000_latency,
                                  &mips4_latency, &r4010_a, &r4010_s})
    for (int fn = 0; fn < 64; ++fn) {
      EXPECT_EQ((*t)[fn][2], 0);
      EXPECT_EQ((*t)[fn][3], 0);
      if ((fn >= 16 && fn < 32) || (fn >= 38 && fn < 48) || fn == 34 || fn == 35) {
        for (int c = 0; c < 5; ++c) EXPECT_EQ((*t)[fn][c], 0) << fn;
      }
    }
}

TEST(Timing, LatencyLookupByFormat) {
  // A double divide on the R4000 model: 36 cycles.
  EXPECT_EQ(fp_table_latency(r4000_latency, 3, 17), 36);
  // The 64-bit fixed-point format is timed like the word column.
  EXPECT_EQ(fp_table_latency(r4000_latency, 33, 21), 5);
  EXPECT_EQ(fp_table_latency(r4000_latency, 33, 22), -1);
  EXPECT_EQ(fp_table_latency(r4000_latency, 33, 15), -1);
}

}  // namespace
