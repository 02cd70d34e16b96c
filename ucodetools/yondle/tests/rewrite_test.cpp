// yondle's rounding helpers for the formal layout and the frame, and the
// label map of an integration, against values worked out by hand.
#include <gtest/gtest.h>

#include "rewrite.h"

namespace {

using namespace yondle;

TEST(Rounding, TableOfCases) {
  struct Case {
    int64_t x, m, up_or_down;
    bool up;
  } cases[] = {
      {0, 4, 0, true},     {1, 4, 4, true},     {4, 4, 4, true},    {13, 8, 16, true},
      {0, 8, 0, false},    {-1, 4, -4, false},  {-4, 4, -4, false}, {-12, 8, -16, false},
      {-13, 4, -16, false},
  };
  for (const Case &c : cases) {
    if (c.up) EXPECT_EQ(roundup(c.x, c.m), c.up_or_down) << c.x << " " << c.m;
    else EXPECT_EQ(rounddown(c.x, c.m), c.up_or_down) << c.x << " " << c.m;
  }
  EXPECT_EQ(align_to_double(36), 40);
  EXPECT_EQ(align_to_double(40), 40);
  EXPECT_EQ(align_to_double(int64_t(2147483644)), int64_t(2147483648));
}

TEST(LabelMap, FirstRequestTakesTheNextNumberRepeatsKeepIt) {
  reset_globals();
  g.maxlabel = 100;
  // Two labels in one bucket stay apart.
  EXPECT_EQ(map_lab(1), 101);
  EXPECT_EQ(map_lab(7), 102);
  EXPECT_EQ(map_lab(1), 101);
  int32_t same_bucket = -1;
  for (int32_t l = 2; l < 100000; l++) {
    if (((uint32_t(l) * 0x9ED60AB3u) >> 23) == ((uint32_t(1) * 0x9ED60AB3u) >> 23)) {
      same_bucket = l;
      break;
    }
  }
  ASSERT_NE(same_bucket, -1);
  EXPECT_EQ(map_lab(same_bucket), 103);
  EXPECT_EQ(map_lab(1), 101);
  EXPECT_EQ(map_lab(same_bucket), 103);
  EXPECT_EQ(g.maxlabel, 103);
  reset_globals();
}

}  // namespace
