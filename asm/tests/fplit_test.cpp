// Floating-point literals: decimal texts against the host's strtod (single
// precision: its double rounded to single), hexadecimal texts against bits
// worked out by hand from the notation, the short immediates, storage in
// both byte orders and the pool offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binasm.h"
#include "fplit.h"
#include "globals.h"
#include "reader.h"
#include "state.h"
#include "symbols.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Segment 2 is made current because the storage tests read its counter and bytes. Byte order and
// alignment settings have to follow this call.
void start() {
  reset_assembler();
  reset_reader();
  currsegment = 2;
}

// Copying the bytes gives the exact pattern, so negative zero and rounding differences show up
// where comparing values would hide them.
uint32_t float_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
uint64_t double_bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

TEST(FpLiterals, DecimalAsTheHostConverts) {
  start();
  // The list includes the largest single and double, a single too small to be normal, the smallest
  // normal double and a negative zero.
  const char *texts[] = {"1.5", "0.1", "-2.75e-3", "3.4028235e38", "1e-45", "6.02214076e23",
                         "123456789", "-0", "2.2250738585072014e-308", "1.7976931348623157e308"};
  for (const char *t : texts) {
    const double d = std::strtod(t, nullptr);
    EXPECT_EQ(do_decimal_fp(t, idouble).hi, double_bits(d)) << t;
    // Some of these doubles are beyond single range and draw a warning. The output is captured and
    // dropped, since only the bits matter here.
    CaptureStderr();
    EXPECT_EQ(do_decimal_fp(t, ifloat).hi, float_bits(static_cast<float>(d))) << t;
    GetCapturedStderr();
  }
  EXPECT_EQ(do_decimal_fp("1.5", ifloat).hi, 0x3fc00000u);
  EXPECT_EQ(do_decimal_fp("1.5", idouble).hi, 0x3ff8000000000000u);
}

TEST(FpLiterals, SingleOverflowWarnsAndStoresInfinity) {
  start();
  CaptureStderr();
  EXPECT_EQ(do_decimal_fp("1e40", ifloat).hi, 0x7f800000u);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Warning: , line 0: Floating exception in conversion to binary\n");
}

TEST(FpLiterals, Hexadecimal) {
  start();
  EXPECT_EQ(do_hex_fp("0x1.8h1", ifloat).hi, 0x40400000u);
  // An exponent written in hexadecimal is taken as the biased field: 0x80 - 127 = 1, the same as
  // h1 above, so both give 1.5 * 2 = 3.
  EXPECT_EQ(do_hex_fp("0x1.8h0x80", ifloat).hi, 0x40400000u);
  EXPECT_EQ(do_hex_fp("-0x1h-1", idouble).hi, 0xbfe0000000000000u);
  // A zero left of the point is accepted with a biased exponent of 0, and the fraction bits are
  // stored as they are. Without that exponent, 0x0.8 is an error further down.
  EXPECT_EQ(do_hex_fp("0x0.8h0x0", ifloat).hi, 0x00400000u);
  EXPECT_EQ(do_hex_fp("0x1.000001h0", ifloat).hi, 0x3f800000u);  // past 23 bits: dropped
  // Extended: sign, 15-bit exponent, 48 zero bits, then the 64 bits that
  // start with the explicit integer bit.
  const FpValue e = do_hex_fp("0x1.8h1", iextended);
  // The biased exponent is 16383 + 1 = 0x4000. In the low half, the integer bit and the fraction's
  // first bit make 0xc.
  EXPECT_EQ(e.hi, 0x4000000000000000u);
  EXPECT_EQ(e.lo, 0xc000000000000000u);
  CaptureStderr();
  do_hex_fp("0x2.0", ifloat);
  do_hex_fp("0x0.8", ifloat);
  do_hex_fp("0x1h200", ifloat);
  EXPECT_EQ(GetCapturedStderr(),
            "ostrel: Error: , line 0: Only \"1\" or \"0\" allowed left of binary point: 0x2.0\n"
            "ostrel: Error: , line 0: Illegally denormalized fraction: 0x0.8\n"
            "ostrel: Error: , line 0: Exponent out of range: 0x1h200\n");
}

TEST(FpLiterals, ShortImmediates) {
  EXPECT_EQ(short_s(0x3f800000u), 496);
  EXPECT_EQ(short_s(float_bits(0.5f)), 480);
  EXPECT_EQ(short_s(float_bits(-3.0f)), 520);
  // 1024 means that no short form exists. Positive zero has one, 511, but negative zero has one
  // only in short_d, and a double with a nonzero low word has none.
  EXPECT_EQ(short_s(float_bits(0.1f)), 1024);
  EXPECT_EQ(short_s(0), 511);
  EXPECT_EQ(short_s(0x80000000u), 1024);
  EXPECT_EQ(short_d(0x3ff00000u, 0), 496);
  EXPECT_EQ(short_d(0x80000000u, 0), 1023);
  EXPECT_EQ(short_d(0x3ff00000u, 1), 1024);
}

TEST(FpLiterals, StoredInTheTargetOrder) {
  for (bool big : {true, false}) {
    start();
    bigendian = big;
    // The order is set from bigendian, so this has to follow the assignment.
    set_target_order();
    // The count of 2 stores the value twice. The double then starts at byte 8, already aligned,
    // and the total is 16.
    fpstring_to_memory("1.5", ifloat, 2);
    fpstring_to_memory("1.5", idouble, 1);
    ASSERT_EQ(seg_ic[2], 16);
    const unsigned char be[] = {0x3f, 0xc0, 0, 0, 0x3f, 0xc0, 0, 0, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0};
    const unsigned char le[] = {0, 0, 0xc0, 0x3f, 0, 0, 0xc0, 0x3f, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f};
    EXPECT_EQ(std::memcmp(memory[2].bytes, big ? be : le, 16), 0) << big;
  }
}

TEST(FpLiterals, DoubleOnAWordOnMips2WithAlign32StaysThere) {
  start();
  isa = 1;
  opts.align = 2;
  // The counter starts on a word but not a doubleword. The double stays at 4 and ends at 12, where
  // moving it to 8 would end at 16.
  seg_ic[2] = 4;
  fpstring_to_memory("2.0", idouble, 1);
  EXPECT_EQ(seg_ic[2], 12);
  EXPECT_EQ(memory[2].bytes[4], 0x40);
}

TEST(FpLiterals, PoolOffsets) {
  start();
  seg_ic[6] = 32768;
  // Position 32768 comes back 65536 lower, as a signed 16-bit offset. The constant takes eight
  // bytes.
  EXPECT_EQ(emit_pool_const("1.0", 6), -32768);
  EXPECT_EQ(seg_ic[6], 32776);
  seg_ic[5] = 65536;
  CaptureStderr();
  EXPECT_EQ(emit_pool_const("1.0", 5), 0);
  // The pool is still full, so the result is 0 again, but the message is not repeated.
  EXPECT_EQ(emit_pool_const("1.0", 5), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "ostrel: Error: , line 0: Too many float literals--compile with \"-Wb,-nopool\"\n");
}

}  // namespace
