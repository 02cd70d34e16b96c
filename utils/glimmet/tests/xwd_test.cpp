// The grey colour map of glimmet's images, entry values worked out by hand:
// white then black at one bit; otherwise the complement of v x 257 with v
// the entry number shifted up to eight bits.
#include <gtest/gtest.h>

#include "platform/endian.h"
#include "xwd.h"

namespace {

uint16_t grey(const std::vector<unsigned char> &map, int i) { return plat::ub16(map.data() + 12 * i + 4); }

TEST(XwdColormap, GreyEntries) {
  XwdPage bilevel{1, 1, 0, 600, 8, 1, 1};
  std::vector<unsigned char> m = xwd_colormap(bilevel);
  ASSERT_EQ(m.size(), 24u);
  EXPECT_EQ(grey(m, 0), 65535);
  EXPECT_EQ(grey(m, 1), 0);
  EXPECT_EQ(m[10], 7);
  EXPECT_EQ(m[11], 0);
  EXPECT_EQ(plat::ub32(m.data() + 12), 1u);
  EXPECT_EQ(plat::ub16(m.data() + 12 + 6), 0);

  XwdPage four{4, 4, 1, 600, 8, 1, 4};
  m = xwd_colormap(four);
  ASSERT_EQ(m.size(), 16u * 12);
  EXPECT_EQ(grey(m, 0), 65535);
  EXPECT_EQ(grey(m, 1), 65535 - 16 * 257);
  EXPECT_EQ(grey(m, 15), 3855);

  XwdPage eight{8, 6, 1, 600, 8, 1, 8};
  m = xwd_colormap(eight);
  ASSERT_EQ(m.size(), 256u * 12);
  EXPECT_EQ(grey(m, 255), 0);
  EXPECT_EQ(grey(m, 100), 65535 - 100 * 257);
  EXPECT_EQ(xwd_window_name(eight), "IS60 GRAYSCALE BPP:6 DPI:600 X:8 by Y:1");
}

}  // namespace
