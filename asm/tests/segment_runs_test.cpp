// Data segments that keep long repeated stretches as runs: every byte read,
// written and put out must be what a flat image of the same directives holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "globals.h"
#include "symbols.h"

namespace {

constexpr int kSeg = 2;  // .data

class SegmentRuns : public testing::Test {
 protected:
  void SetUp() override {
    bigendian = true;
    reset_symbols();
    for (int32_t &c : seg_ic) c = 0;
  }
  void TearDown() override { reset_symbols(); }

  // Plain bytes at the location counter, mirrored in the flat image.
  void plain(std::initializer_list<uint8_t> bytes) {
    unsigned char *p = segment_bytes(kSeg, seg_ic[kSeg], int32_t(bytes.size()));
    std::memcpy(p, bytes.begin(), bytes.size());
    flat.insert(flat.end(), bytes.begin(), bytes.end());
    seg_ic[kSeg] += int32_t(bytes.size());
  }
  void run(std::vector<uint8_t> pattern, int64_t len) {
    ASSERT_TRUE(append_run(kSeg, pattern.data(), int(pattern.size()), len));
    const size_t from = flat.size();
    flat.resize(from + size_t(len));
    for (size_t i = 0; i < size_t(len); ++i) flat[from + i] = pattern[i % pattern.size()];
  }
  std::vector<uint8_t> written() {
    std::vector<uint8_t> out;
    for_segment_pieces(kSeg, seg_ic[kSeg], [&](const unsigned char *b, size_t n) { out.insert(out.end(), b, b + n); });
    return out;
  }

  std::vector<uint8_t> flat;
};

TEST_F(SegmentRuns, ShortStretchesStayPlain) {
  const unsigned char z[1] = {0};
  EXPECT_FALSE(append_run(kSeg, z, 1, kSegmentRunMin - 1));
  const unsigned char three[3] = {1, 2, 3};
  EXPECT_FALSE(append_run(kSeg, three, 3, 3 * kSegmentRunMin));
  EXPECT_EQ(seg_ic[kSeg], 0);
  EXPECT_TRUE(memory[kSeg].runs.empty());
}

// Text holds runs too (data placed between procedures); instruction words
// around them are plain, and reading a word of a run leaves the run whole.
TEST_F(SegmentRuns, TextWordsAroundARun) {
  constexpr int kText = 0;
  auto word_at = [&](int32_t at, uint32_t w) {
    target_codec().w32(segment_bytes(kText, at, 4), w);
    if (seg_ic[kText] < at + 4) seg_ic[kText] = at + 4;
  };
  word_at(0, 0x24020001);
  word_at(4, 0x10800000);
  const unsigned char pattern[16] = {0x3f, 0xc0, 0, 0, 0, 0, 0, 0, 0x40, 0x02, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(append_run(kText, pattern, 16, 16 * kSegmentRunMin));
  const int32_t after = seg_ic[kText];
  word_at(after, 0x03e00008);
  // A branch patched after the run: the word moves in the image, not the run.
  const int32_t back = 4;
  target_codec().w32(segment_bytes(kText, back, 4), 0x10800000u | uint32_t(after / 4));
  EXPECT_EQ(segment_word(kText, back), 0x10800000u | uint32_t(after / 4));
  EXPECT_EQ(segment_word(kText, 8 + 16 * 7 + 8), 0x40020000u);
  EXPECT_EQ(segment_word(kText, after), 0x03e00008u);
  EXPECT_EQ(memory[kText].runs.size(), 1u);
  EXPECT_LT(memory[kText].alloc_len, 1 << 12);
  std::vector<uint8_t> want = {0x24, 0x02, 0, 1};
  const uint32_t br = 0x10800000u | uint32_t(after / 4);
  for (int i = 3; i >= 0; --i) want.push_back(uint8_t(br >> (8 * i)));
  for (int i = 0; i < 16 * kSegmentRunMin; ++i) want.push_back(pattern[i % 16]);
  for (uint8_t b : {0x03, 0xe0, 0x00, 0x08}) want.push_back(b);
  std::vector<uint8_t> out;
  for_segment_pieces(kText, seg_ic[kText], [&](const unsigned char *b, size_t n) { out.insert(out.end(), b, b + n); });
  EXPECT_EQ(out, want);
}

TEST_F(SegmentRuns, PiecesAndBytesMatchTheFlatImage) {
  plain({0xde, 0xad, 0xbe, 0xef, 0x11});
  run({0}, kSegmentRunMin + 3);
  plain({0x22, 0x33, 0x44});
  run({1, 2, 3, 4, 5, 6, 7, 8}, kSegmentRunMin + 8 * 1000);
  run({0xab}, kSegmentRunMin + 1);
  plain({0x55});
  EXPECT_EQ(memory[kSeg].run_bytes, int64_t(3 * kSegmentRunMin + 3 + 8 * 1000 + 1));
  // Only the plain bytes are held.
  EXPECT_LT(memory[kSeg].alloc_len, 1 << 12);
  ASSERT_EQ(int64_t(seg_ic[kSeg]), int64_t(flat.size()));
  EXPECT_EQ(written(), flat);
  for (int64_t x : {int64_t(0), int64_t(4), int64_t(5), int64_t(kSegmentRunMin) + 7, int64_t(kSegmentRunMin) + 8,
                    int64_t(kSegmentRunMin) + 12345, int64_t(flat.size()) - 1})
    EXPECT_EQ(segment_byte(kSeg, int32_t(x)), flat[size_t(x)]) << x;
  // A value written into a run (a patch of a repeated stretch) turns only
  // those bytes into plain ones; the rest of the run keeps its phase.
  const int32_t mid = kSegmentRunMin + 8 + 8 * 1000 + 3;
  std::memcpy(segment_bytes(kSeg, mid, 4), "\xca\xfe\xba\xbe", 4);
  std::memcpy(flat.data() + mid, "\xca\xfe\xba\xbe", 4);
  const int32_t edge = kSegmentRunMin + 6;  // straddles the end of the zero run
  segment_bytes(kSeg, edge, 4)[0] = 0x77;
  flat[size_t(edge)] = 0x77;
  EXPECT_EQ(written(), flat);
  EXPECT_EQ(segment_byte(kSeg, mid + 4), flat[size_t(mid) + 4]);
  EXPECT_EQ(segment_byte(kSeg, mid - 1), flat[size_t(mid) - 1]);
  EXPECT_LT(memory[kSeg].alloc_len, 1 << 12);
}

TEST_F(SegmentRuns, AlignmentGapBecomesARun) {
  realsegments |= 1u << kSeg;
  plain({9});
  align(kSeg, 2 * kSegmentRunMin);
  EXPECT_EQ(seg_ic[kSeg], 2 * kSegmentRunMin);
  EXPECT_EQ(memory[kSeg].runs.size(), 1u);
  flat.resize(size_t(2) * kSegmentRunMin, 0);
  plain({1, 2});
  EXPECT_EQ(written(), flat);
}

}  // namespace
