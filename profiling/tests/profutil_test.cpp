// The array utilities and the 64-bit multiply, against host arithmetic.
#include "profutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(ProfUtil, Mul64IsTheFullProduct) {
  const uint32_t v[] = {0, 1, 2, 0xffff, 0x10000, 0x7fffffff, 0x80000000u, 0xfffffffeu, 0xffffffffu, 123456789};
  for (uint32_t a : v)
    for (uint32_t b : v) {
      // Filled with 7 so that a half mul64 fails to write shows up, even where the right answer is
      // 0.
      uint32_t r[2] = {7, 7};
      profutil::mul64(r, a, b);
      uint64_t want = uint64_t(a) * b;
      EXPECT_EQ(r[0], uint32_t(want)) << a << " * " << b;
      EXPECT_EQ(r[1], uint32_t(want >> 32)) << a << " * " << b;
    }
  uint32_t r[2];
  // The largest product, 0xfffffffe00000001: the low word comes first in r, the high word second.
  profutil::mul64(r, 0xffffffffu, 0xffffffffu);
  EXPECT_EQ(r[0], 1u);
  EXPECT_EQ(r[1], 0xfffffffeu);
}

TEST(ProfUtil, DigitsAndBounds) {
  EXPECT_EQ(profutil::u_min(3, 0xffffffffu), 3u);
  EXPECT_EQ(profutil::u_max(3, 0xffffffffu), 0xffffffffu);
  // Only the low byte of the argument counts: 304 is 0x130, whose low byte is '0', so it passes as
  // a digit, and so does -208.
  for (int c = -300; c < 600; ++c) EXPECT_EQ(profutil::isadigit(c), (c & 0xff) >= '0' && (c & 0xff) <= '9') << c;
  const char *t = "123.abc";
  EXPECT_EQ(profutil::find_nondigit(t), t + 3);
  const char *e = "";
  EXPECT_EQ(profutil::find_nondigit(e), e);
  char buf[] = "42";
  EXPECT_EQ(profutil::find_nondigit(buf), buf + 2);
}

TEST(ProfUtil, CheckedAllocation) {
  auto *p = static_cast<char *>(profutil::check_alloc(16, "a block"));
  std::memset(p, 1, 16);
  // Growing the block must keep its contents; index 15 is the last byte set before the move.
  p = static_cast<char *>(profutil::check_realloc(p, 64, "a block", 0));
  EXPECT_EQ(p[15], 1);
  std::free(p);
  // Half the address space can't be allocated. The pattern lets other lines come before the
  // message, which must be last.
  EXPECT_EXIT(profutil::check_alloc(~size_t(0) / 2, "pc sample buffer"), testing::ExitedWithCode(1),
              "(^|\n)pc sample buffer: Cannot allocate memory\n$");
  void *q = profutil::check_alloc(8, "x");
  // The failing call runs in the child process, so q is still valid here and is freed below.
  EXPECT_EXIT(profutil::check_realloc(q, ~size_t(0) / 2, "Allocating space for per-line data", 0),
              testing::ExitedWithCode(1), "(^|\n)Allocating space for per-line data: Cannot allocate memory\n$");
  std::free(q);
}

}  // namespace
