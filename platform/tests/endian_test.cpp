/*
 * Checks that loads and stores in a fixed byte order agree with the codec whose order is chosen at
 * run time, and that View refuses ranges and strings that would leave its image.
 */
#include <gtest/gtest.h>

#include "platform/endian.h"
#include "platform/view.h"

using namespace plat;

TEST(Endian, ReadsAndWritesBothOrders) {
  const unsigned char b[8] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
  EXPECT_EQ(ub16(b), 0x1234u);
  EXPECT_EQ(ul16(b), 0x3412u);
  EXPECT_EQ(ub32(b), 0x12345678u);
  EXPECT_EQ(ul32(b), 0x78563412u);
  EXPECT_EQ(ub64(b), 0x123456789abcdef0ull);
  EXPECT_EQ(ul64(b), 0xf0debc9a78563412ull);
  unsigned char w[8] = {};
  pb32(w, 0xdeadbeef);
  EXPECT_EQ(w[0], 0xde);
  EXPECT_EQ(w[3], 0xef);
  pl32(w, 0xdeadbeef);
  EXPECT_EQ(w[0], 0xef);
  EXPECT_EQ(w[3], 0xde);
  EXPECT_EQ(codec(kLittle).r32(w), 0xdeadbeefu);
  EXPECT_EQ(codec(kBig).r32(w), 0xefbeaddeu);
}

TEST(View, RejectsRangesOutsideTheImage) {
  const char img[] = "abc\0def";  // 8 bytes with the final NUL
  View v(img, sizeof img);
  EXPECT_TRUE(v.contains(0, 8));
  EXPECT_FALSE(v.contains(1, 8));
  EXPECT_FALSE(v.contains(9, 0));
  // Offset 4 plus this length wraps to 3 in 64 bits, so a check that added first would accept it.
  EXPECT_FALSE(v.contains(4, UINT64_MAX));
  // Here the byte count itself wraps, to 2^64 - 4, and adding offset 4 gives 0.
  EXPECT_FALSE(v.contains_array(4, UINT64_MAX / 2, 4));
  EXPECT_TRUE(v.contains_array(0, 2, 4));
  EXPECT_FALSE(v.sub(6, 3).has_value());
  ASSERT_TRUE(v.cstr(4).has_value());
  EXPECT_EQ(*v.cstr(4), "def");
  View cut(img, 6);  // "de" without its terminator
  EXPECT_FALSE(cut.cstr(4).has_value());
  EXPECT_FALSE(v.u32(5, kBig).has_value());
  EXPECT_EQ(*v.u16(0, kBig), 0x6162u);
}
