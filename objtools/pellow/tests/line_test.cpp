// pellow's line builder against the host's printf: each piece must give
// the bytes of the conversion it stands for, at the edges of its range.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "../pellow.h"

namespace {
// Compares the bytes a Line produces with those of the host's snprintf. A test hands built a
// lambda that fills a fresh Line, and c_format gives the expected text. The bytes arrive through
// the out_raw defined here, which replaces the program's own, so no other definition may be linked
// in. They collect in this string, which built clears first, so the tests can run in any order.
std::string written;
}

// The builder's output lands here instead of standard output.
void pellow::out_raw(const char *p, size_t n) { written.append(p, n); }

namespace {

template <class... A>
std::string c_format(const char *fmt, A... a) {
  // The first call only measures. The string needs one byte more for snprintf's NUL, dropped
  // afterwards: "%5lu" of 7 gives n = 5, 6 bytes, then 5.
  const int n = std::snprintf(nullptr, 0, fmt, a...);
  std::string b(size_t(n) + 1, '\0');
  std::snprintf(b.data(), b.size(), fmt, a...);
  b.pop_back();
  return b;
}

template <class F>
std::string built(F &&f) {
  written.clear();
  {
    // The inner block matters: Line's destructor writes out what it still holds, so it must run
    // before written is returned.
    pellow::Line l;
    f(l);
  }
  return written;
}

TEST(PellowLine, HexAsPrecisionConversion) {
  // The digit count is a minimum, not a cut: 0x123456789 has nine digits and keeps them all under
  // hex(v, 8). The list needs a 64-bit long.
  const unsigned long values[] = {0, 1, 0xf, 0x10, 0xabcdef, 0x7fffffff, 0x80000000, 0xffffffff,
                                  0x123456789ULL, ULONG_MAX};
  for (unsigned long v : values) {
    EXPECT_EQ(built([&](pellow::Line &l) { l.hex(v, 8); }), c_format("%.8lx", v)) << v;
    EXPECT_EQ(built([&](pellow::Line &l) { l.hex(v, 4); }), c_format("%.4lx", v)) << v;
    EXPECT_EQ(built([&](pellow::Line &l) { l.hex(v); }), c_format("%lx", v)) << v;
  }
}

TEST(PellowLine, DecimalRightAligned) {
  // LONG_MIN is here because its magnitude does not fit a long. At width 6, -99999 fills the field
  // exactly and 12345678 runs past it.
  const long values[] = {0,      1,      -1,          9,           10,       -10,     99,
                         100,    101,    -100,        1000,        12345678, 99999,   100000,
                         -99999, 2147483647L, -2147483648L, LONG_MAX, LONG_MIN};
  for (long v : values) {
    EXPECT_EQ(built([&](pellow::Line &l) { l.dec(v, 10); }), c_format("%10ld", v)) << v;
    EXPECT_EQ(built([&](pellow::Line &l) { l.dec(v, 6); }), c_format("%6ld", v)) << v;
    EXPECT_EQ(built([&](pellow::Line &l) { l.dec(v); }), c_format("%ld", v)) << v;
    EXPECT_EQ(built([&](pellow::Line &l) { l.dec(v, 40); }), c_format("%40ld", v)) << v;
    EXPECT_EQ(built([&](pellow::Line &l) { l.dec(v, 41); }), c_format("%41ld", v)) << v;
    EXPECT_EQ(built([&](pellow::Line &l) { l.dec(v, 70); }), c_format("%70ld", v)) << v;
    // The cast turns -1 into ULONG_MAX, so the same list covers the top of the unsigned range.
    EXPECT_EQ(built([&](pellow::Line &l) { l.udec((unsigned long)v, 5); }), c_format("%5lu", (unsigned long)v)) << v;
  }
}

TEST(PellowLine, StringsPaddedAndCut) {
  // The 14 characters of ".MIPS.abiflags" are cut to ".MIPS.ab" by left(s, 8, 8), overrun left(s,
  // 10) whole, and fit left(s, 14, 14) exactly.
  const char *values[] = {"", "a", ".text", ".rel.dyn", ".MIPS.abiflags", "exactly8"};
  for (const char *s : values) {
    EXPECT_EQ(built([&](pellow::Line &l) { l.left(s, 8, 8); }), c_format("%-8.8s", s)) << s;
    EXPECT_EQ(built([&](pellow::Line &l) { l.left(s, 10); }), c_format("%-10s", s)) << s;
    EXPECT_EQ(built([&](pellow::Line &l) { l.left(s, 14, 14); }), c_format("%-14.14s", s)) << s;
    EXPECT_EQ(built([&](pellow::Line &l) { l.right(s, 6); }), c_format("%6s", s)) << s;
  }
}

TEST(PellowLine, LongerThanItsBufferStaysWhole) {
  // Pieces that overflow the line's own space are written in order.
  const std::string big(5000, 'x');
  // Each of the 1000 rows takes 23 bytes, so pieces straddle the 4096-byte space; big alone
  // exceeds it, and the bar shows where its 100 blanks of padding end.
  std::string want;
  for (int i = 0; i < 1000; ++i) want += c_format("\t0x%.8lx  %10ld", (unsigned long)i * 4099, long(i) - 50);
  want += big + c_format("%-5100s|", big.c_str());
  EXPECT_EQ(built([&](pellow::Line &l) {
              for (int i = 0; i < 1000; ++i)
                l.str("\t0x").hex((unsigned long)i * 4099, 8).str("  ").dec(long(i) - 50, 10);
              l.raw(big.data(), big.size()).left(big.c_str(), 5100).ch('|');
            }),
            want);
}

}  // namespace
