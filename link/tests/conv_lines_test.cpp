// Line numbers after conversion: packed tables worked out by hand, rebuilt
// over hand-made maps and decoded again by the platform's line walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conv_lines.h"
#include "conv_map.h"
#include "conv_resched.h"
#include "objfile.h"
#include "platform/gptab.h"
#include "tt.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Lines : ::testing::Test {
  obj_file o{};
  scnhdr hdr{};
  conv_section text{};
  std::vector<unsigned char> raw;
  std::vector<PDR> pd;
  FDR fd{};
  HDRR sh{};
  Bytes out;

  void SetUp() override {
    fresh();
    reset_lines();
    o.name = const_cast<char *>("l.o");
    cur_obj = &o;
  }
  void TearDown() override {
    release_conv_section(&text);
    reset_lines();
    cur_obj = nullptr;
    reset_globals();
  }
  // A text of n old instructions at 0x1000 whose new addresses are `map`
  // (plus the end entry).
  void code(const std::vector<uint32_t> &map) {
    raw.assign(4 * map.size(), 0);
    hdr.s_vaddr = 0x1000;
    hdr.s_size = int32_t(raw.size());
    text.p_scnhdr = &hdr;
    text.raw = raw.data();
    text.type = R_SN_TEXT;
    setup_conv_section(&text);
    for (size_t k = 0; k < map.size(); ++k) text.map[k] = map[k];
    text.map[map.size()] = map.back();
  }
  // One procedure per entry: its start word, lnLow, and old line bytes.
  struct Proc {
    int word;
    int32_t lnLow, lnHigh;
    Bytes bytes;
    int32_t lines;        // old line count
    int32_t offset = -1;  // cbLineOffset, -1: after the previous procedure's bytes
  };
  int32_t rebuild(const std::vector<Proc> &procs, Bytes *old_out = nullptr) {
    Bytes old;
    pd.assign(procs.size(), PDR{});
    int32_t iline = 0;
    for (size_t k = 0; k < procs.size(); ++k) {
      pd[k].adr = 0x1000u + 4u * uint32_t(procs[k].word);
      pd[k].lnLow = procs[k].lnLow;
      pd[k].lnHigh = procs[k].lnHigh;
      pd[k].iline = procs[k].lnLow == -1 ? -1 : iline;
      pd[k].cbLineOffset = procs[k].offset >= 0 ? procs[k].offset : int32_t(old.size());
      iline += procs[k].lines;
      old.insert(old.end(), procs[k].bytes.begin(), procs[k].bytes.end());
    }
    fd.ipdFirst = 0;
    fd.cpd = int16_t(procs.size());
    fd.cline = iline;
    fd.cbLine = int32_t(old.size());
    sh.ipdMax = int32_t(procs.size());
    sort_procs(pd.data(), int(pd.size()));
    out.assign(256, 0xee);
    if (old_out) *old_out = old;
    int32_t n = newfix_lines(&fd, pd.data(), &sh, old.data(), int32_t(old.size()), out.data(), nullptr, &text,
                             int32_t(out.size()));
    out.resize(size_t(n));
    return n;
  }
  // The lines the platform's walk reads for procedure k's new words.
  std::vector<long> walk(int k, int count) {
    set_line_stream(out.data() + pd[size_t(k)].cbLineOffset, out.size() - size_t(pd[size_t(k)].cbLineOffset),
                    pd[size_t(k)].lnLow);
    std::vector<long> v;
    for (int i = 0; i < count; ++i) v.push_back(next_line());
    return v;
  }
};

TEST_F(Lines, FirstInstructionBecameThree) {
  // Lines 10 and 11; the first word now takes three.
  code({0x2000, 0x200c});
  EXPECT_EQ(rebuild({{0, 10, 11, {0x00, 0x10}, 2}}), 2);
  EXPECT_EQ(out, (Bytes{0x02, 0x10}));
  EXPECT_EQ(fd.cline, 4);
  EXPECT_EQ(sh.ilineMax, 4);
  EXPECT_EQ(sh.cbLine, 2);
  EXPECT_EQ(walk(0, 4), (std::vector<long>{10, 10, 10, 11}));
}

TEST_F(Lines, RunsOfNineAndLongDeltas) {
  // Ten words of line 5, then one of line 6.
  code({0x2000, 0x2028});
  rebuild({{0, 5, 6, {0x00, 0x10}, 2}});
  EXPECT_EQ(out, (Bytes{0x08, 0x00, 0x10}));
  EXPECT_EQ(walk(0, 11), (std::vector<long>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6}));
}

TEST_F(Lines, JumpOfEightAndOfMinusSeven) {
  code({0x2000, 0x2004, 0x2008, 0x200c});
  // Procedure 0: lines 1 then 9.  Procedure 1: 9 then 2 (lnLow 2).
  rebuild({{0, 1, 9, {0x00, 0x80, 0x00, 0x08}, 2}, {2, 2, 9, {0x70, 0x90}, 2}});
  EXPECT_EQ(out, (Bytes{0x00, 0x80, 0x00, 0x08, 0x70, 0x90}));
  EXPECT_EQ(pd[0].cbLineOffset, 0);
  EXPECT_EQ(pd[1].cbLineOffset, 4);
  EXPECT_EQ(pd[1].iline, 2);
  EXPECT_EQ(walk(0, 2), (std::vector<long>{1, 9}));
  EXPECT_EQ(walk(1, 2), (std::vector<long>{9, 2}));
}

TEST_F(Lines, RescheduledWordsCarryTheirLines) {
  // Old lines 1, 2, 3; rescheduled to the order 2, 3, 1.
  code({0x2008, 0x2000, 0x2004});
  rebuild({{0, 1, 3, {0x00, 0x10, 0x10}, 3}});
  EXPECT_EQ(out, (Bytes{0x10, 0x10, 0xe0}));
  EXPECT_EQ(walk(0, 3), (std::vector<long>{2, 3, 1}));
}

TEST_F(Lines, ProcedureWithoutLines) {
  code({0x2000, 0x2004, 0x2008});
  rebuild({{0, -1, -1, {}, 0}, {1, 4, 5, {0x00, 0x11}, 3}});
  EXPECT_EQ(pd[0].iline, -1);
  EXPECT_EQ(pd[0].cbLineOffset, 0);
  EXPECT_EQ(pd[1].iline, 0);
  // Three old lines (4, 5, 5) but two instructions to the text's end.
  EXPECT_EQ(out, (Bytes{0x00, 0x10}));
}

TEST_F(Lines, SharedLineOffsetWarnsOnceAndDropsTheRest) {
  code({0x2000, 0x2004, 0x2008, 0x200c});
  std::string err;
  ::testing::internal::CaptureStderr();
  // Procedures 1 and 2 claim the same bytes.
  pd.clear();
  std::vector<Proc> procs = {{0, 1, 1, {0x00}, 1}, {1, 2, 2, {0x00}, 1}, {2, 3, 3, {}, 1, 1}};
  rebuild(procs);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cbLineOffset error.  Linenumbers are bad\n"), std::string::npos) << err;
  EXPECT_EQ(pd[0].iline, 0);
  EXPECT_EQ(pd[1].iline, -1);
  EXPECT_EQ(pd[2].iline, -1);
  EXPECT_EQ(out, (Bytes{0x00}));
  // Once per run.
  ::testing::internal::CaptureStderr();
  rebuild(procs);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Linenumbers are bad"), std::string::npos);
}

TEST_F(Lines, DamagedTablesAreFormatErrors) {
  code({0x2000, 0x2004});
  struct Case {
    Proc proc;
    int32_t offset;  // cbLineOffset given, -1: as built
    const char *message;
  };
  const Case cases[] = {
      {{0, 1, 2, {0x03}, 2}, -1, "line_count anomaly 2\n"},        // four lines where two are counted
      {{0, 1, 2, {0x00}, 2}, -1, "bad cbLine in file table entry"},  // bytes end early
      {{0, 1, 2, {0x80, 0x00}, 2}, -1, "bad cbLine in file table entry"},
      {{0, 1, 2, {0x01}, 2}, 5, "bad cbLineOffset in procedure table entry"},
  };
  for (const Case &c : cases) {
    Bytes old = c.proc.bytes;
    pd.assign(1, PDR{});
    pd[0].adr = 0x1000;
    pd[0].lnLow = c.proc.lnLow;
    pd[0].lnHigh = c.proc.lnHigh;
    pd[0].iline = 0;
    pd[0].cbLineOffset = c.offset < 0 ? 0 : c.offset;
    fd = FDR{};
    fd.cpd = 1;
    fd.cline = c.proc.lines;
    fd.cbLine = int32_t(old.size());
    sh.ipdMax = 1;
    sort_procs(pd.data(), 1);
    out.assign(64, 0);
    ::testing::internal::CaptureStderr();
    int st = exit_status([&] {
      newfix_lines(&fd, pd.data(), &sh, old.data(), int32_t(old.size()), out.data(), nullptr, &text, 64);
    });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(st, 1) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("l.o"), std::string::npos) << err;
  }
}

TEST_F(Lines, ProceduresInAddressOrder) {
  PDR p[4]{};
  p[0].adr = 0x30;
  p[1].adr = 0x10;
  p[2].adr = 0x20;
  p[2].lnHigh = -1;  // no lines: passed over
  p[3].adr = 0x40;
  sort_procs(p, 4);
  EXPECT_EQ(next_proc(&p[1]), &p[0]);
  EXPECT_EQ(next_proc(&p[0]), &p[3]);
  EXPECT_EQ(next_proc(&p[3]), nullptr);
  sort_procs(p, 1);
  EXPECT_EQ(next_proc(&p[0]), nullptr);
  uint32_t a = 0xfffffff0u, b = 0x10;
  const uint32_t *pa = &a, *pb = &b;
  EXPECT_EQ(cmp_addrs(&pa, &pb), 1);
  EXPECT_EQ(cmp_addrs(&pb, &pa), -1);
  EXPECT_EQ(cmp_addrs(&pa, &pa), 0);
}

}  // namespace
