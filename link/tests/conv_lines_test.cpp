// Line numbers after conversion: packed tables worked out by hand, rebuilt
// over hand-made maps and decoded again by the platform's line walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conv_lines.h"
#include "conv_map.h"
#include "conv_resched.h"
#include "lists.h"
#include "objfile.h"
#include "output.h"
#include "platform/endian.h"
#include "platform/gptab.h"
#include "symtab2.h"
#include "tables.h"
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
      // 2^28 lines claimed for one byte of them (16 at most): refused before
      // a line per claimed instruction is allocated.
      {{0, 1, 2, {0x01}, 1 << 28}, -1, "bad iline in procedure table entry"},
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

// Six input words at 0x1000: the first became three, the third was deleted,
// the fifth became two; 8 bytes of growth.  Procedure 0 (words 0-3) has
// lines 10 10 11 12, procedure 1 (words 4-5) lines 20 21.
struct Grown : Lines {
  Bytes old{0x01, 0x10, 0x10, 0x00, 0x10};
  void SetUp() override {
    Lines::SetUp();
    code({0x1000, 0x100c, 0x1010, 0x1010, 0x1014, 0x101c});
    set_chg_type(&text.change[2], DELETE);
    hdr.s_size += 8;
    text.extra = 8;
    pd.assign(2, PDR{});
    pd[0].adr = 0x1000, pd[0].lnLow = 10, pd[0].lnHigh = 12, pd[0].iline = 0, pd[0].cbLineOffset = 0;
    pd[1].adr = 0x1010, pd[1].lnLow = 20, pd[1].lnHigh = 21, pd[1].iline = 4, pd[1].cbLineOffset = 3;
    fd = FDR{};
    fd.cpd = 2, fd.cline = 6, fd.cbLine = 5;
  }
  void TearDown() override {
    // The change records count the input words.
    hdr.s_size -= text.extra;
    Lines::TearDown();
  }
  // The object's own tables for fix_lines.
  void seal() {
    o.fdr = &fd;
    o.pd = pd.data();
    o.line = old.data();
    o.hdr.ifdMax = 1, o.hdr.ipdMax = 2, o.hdr.cbLine = 5, o.hdr.ilineMax = 6;
  }
};

TEST_F(Grown, BothFormsCountTheNewWords) {
  // Hand-worked: procedure 0 has 4 words of line 10 (delta 0, count 4), the
  // deleted word's line 11 vanishes, one word of 12 (delta 2); procedure 1
  // has 2 words of 20 and the last word's 21.
  const Bytes want{0x03, 0x20, 0x01, 0x10};
  sh.ipdMax = 2;
  sort_procs(pd.data(), 2);
  out.assign(64, 0xee);
  const int32_t n = newfix_lines(&fd, pd.data(), &sh, old.data(), 5, out.data(), nullptr, &text, 64);
  out.resize(size_t(n));
  EXPECT_EQ(out, want);
  EXPECT_EQ(fd.cline, 8);
  EXPECT_EQ(pd[1].iline, 5);
  EXPECT_EQ(pd[1].cbLineOffset, 2);
  EXPECT_EQ(walk(0, 5), (std::vector<long>{10, 10, 10, 10, 12}));
  EXPECT_EQ(walk(1, 3), (std::vector<long>{20, 20, 21}));

  // The earlier form, from the same input, over the whole object.
  TearDown();
  SetUp();
  seal();
  sort_procs(pd.data(), 2);
  out.assign(64, 0xee);
  EXPECT_EQ(fix_lines(&o, &text, out.data(), 64), 4);
  out.resize(4);
  EXPECT_EQ(out, want);
  EXPECT_EQ(pd[0].iline, 0);
  EXPECT_EQ(pd[1].iline, 5);
  EXPECT_EQ(pd[1].cbLineOffset, 2);
  EXPECT_EQ(fd.cline, 8);
  EXPECT_EQ(fd.cbLine, 4);
  EXPECT_EQ(fd.cbLineOffset, 0);
  EXPECT_EQ(o.hdr.ilineMax, 8);
  EXPECT_EQ(o.hdr.cbLine, 4);
}

TEST_F(Grown, RemovedNopLeavesItsPlaceToTheWordBefore) {
  // Words 2 and 3 (lines 11 and 12) were nops the rescheduler removed: they
  // share the place of word 1 (line 10), whose word lies there.
  set_chg_type(&text.change[2], 0);
  text.map[2] = 0x100c, text.map[3] = 0x100c;
  text.map[4] = 0x1010, text.map[5] = 0x1014, text.map[6] = 0x1014;
  sh.ipdMax = 2;
  sort_procs(pd.data(), 2);
  out.assign(64, 0xee);
  newfix_lines(&fd, pd.data(), &sh, old.data(), 5, out.data(), nullptr, &text, 64);
  EXPECT_EQ(walk(0, 4), (std::vector<long>{10, 10, 10, 10}));
}

TEST_F(Grown, EarlierFormGivesUpOnReorderedCode) {
  // Procedure 1's words swapped: its count turns negative.
  text.map[4] = 0x101c, text.map[5] = 0x1014;
  seal();
  sort_procs(pd.data(), 2);
  out.assign(64, 0xee);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(fix_lines(&o, &text, out.data(), 64), 2);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Linenumbers are hosed\n"), std::string::npos) << err;
  EXPECT_EQ(pd[1].iline, -1);
  EXPECT_EQ(pd[1].cbLineOffset, 0);
  // Procedure 0's last word now runs up to where word 4 went: 4 + 0 + 3.
  EXPECT_EQ(fd.cline, 7);

  // Word 3, a run of its own, grown to 41 words: 40 more is past twelve
  // times (count + 2).
  TearDown();
  SetUp();
  for (int k = 4; k <= 6; ++k) text.map[k] += 40 * 4;
  hdr.s_size += 40 * 4;
  text.extra += 40 * 4;
  seal();
  sort_procs(pd.data(), 2);
  ::testing::internal::CaptureStderr();
  const int st = exit_status([&] { fix_lines(&o, &text, out.data(), 64); });
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(st, 1);
  EXPECT_NE(err.find("assertion failed: (long)count > newcount || \\012\t\t\tnewcount - (long)count < "
                     "MAXINST*(count + 2) at "),
            std::string::npos)
      << err;
}

// The object writer of a sharable link on a converted object: the line
// table rebuilt for its new code and counted in the output's header, the
// procedures pointing at their new lines, local text symbols at their
// new places.
struct Writer : Grown {
  conv_section scns[15]{};
  scnhdr hdrs[S_NSCN]{};
  std::vector<SYMR> sym;
  Bytes ss{'f', 0, 'g', 0};
  int mfd = -1;

  void SetUp() override {
    Grown::SetUp();
    sharable = 1;
    t_base = 0x400000;
    headersex = targetsex = hostsex = 0;
    for (OUTBUF **b : {&pd_outbuf, &sym_outbuf, &line_outbuf, &ss_outbuf}) mk_outbuf(b, 0);
    // The object's text went to 0x400100 and everything converted before it
    // grew the text by 0x40.
    for (int k = 1; k <= 6; ++k) text.map[k - 1] += 0x40;
    text.map[6] += 0x40;
    text.cum_extra = 0x40;
    hdr.s_paddr = 0x400100;
    o.text_start = 0x140;  // its place once the text before it grew
    scns[1] = text;
    for (int k = 0; k < S_NSCN; ++k) o.scn[k] = &hdrs[k];
    o.scn[S_TEXT] = &hdr;
    o.conv_scns = scns;
    list_add(&o.conv_lists[1], &scns[1], "adding section", 1);
    sym.resize(2);
    sym[0].value = 0x1000, sym[0].st = stProc, sym[0].sc = scText;
    sym[1].value = 0x1010, sym[1].st = stProc, sym[1].sc = scText, sym[1].iss = 2;
    pd[0].isym = 0, pd[1].isym = 1;
    pd[0].frameoffset = 24;
    fd.isymBase = 0, fd.csym = 2;
    fd.ilineBase = 0;
    fd.ipdFirst = 0;
    fd.ioptBase = fd.iauxBase = -1;
    fd.issBase = 0, fd.cbSs = 4;
    fd.adr = 0x1000;
    seal();
    o.sym = sym.data();
    o.ss2 = reinterpret_cast<char *>(ss.data());
    o.hdr.isymMax = 2, o.hdr.issMax = 4;
    mfd = allo_mfd();
    *xmfd(mfd) = MFDR{};
    xmfd(mfd)->fdr = fd;
    o.fdmap_base = allo_fdmap(1);
    set_fdmap(o.fdmap_base, mfd);
    o.extmap_base = -1;
    cur_obj = &o;
  }
  void TearDown() override {
    std::free(o.conv_lists[1]);
    o.conv_lists[1] = nullptr;
    Grown::TearDown();
  }
  static std::vector<uint32_t> words(const OUTBUF *b) {
    std::vector<uint32_t> w;
    for (int32_t k = 0; k + 4 <= b->nbytes; k += 4) w.push_back(plat::ub32(b->data + k));
    return w;
  }
};

TEST_F(Writer, ConvertedLinesAndSymbols) {
  write_obj_symbolic();
  EXPECT_EQ(Bytes(line_outbuf->data, line_outbuf->data + line_outbuf->nbytes),
            (Bytes{0x03, 0x20, 0x01, 0x10}));
  const FDR &f = xmfd(mfd)->fdr;
  EXPECT_EQ(f.cline, 8);
  EXPECT_EQ(f.cbLine, 4);
  EXPECT_EQ(f.ilineBase, 0);
  EXPECT_EQ(f.cbLineOffset, 0);
  EXPECT_EQ(out_hdrr.ilineMax, 8);
  EXPECT_EQ(out_hdrr.cbLine, 4);
  EXPECT_EQ(sym_bases.clines, 4);
  EXPECT_EQ(sym_bases.tlines, 4);
  // The procedures as written: new line places; the frame holds the gp slot.
  const std::vector<uint32_t> p = words(pd_outbuf);
  ASSERT_EQ(p.size(), 26u);
  EXPECT_EQ(p[2], 0u);        // iline
  EXPECT_EQ(p[12], 0u);       // cbLineOffset
  EXPECT_EQ(p[8], 24u + 16);  // frameoffset
  EXPECT_EQ(p[13 + 2], 5u);
  EXPECT_EQ(p[13 + 12], 2u);
  // Symbols: the output place of the text plus the growth before it plus
  // the word's new offset (0x14 for input word 4).
  const std::vector<uint32_t> s = words(sym_outbuf);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[1], 0x400140u);
  EXPECT_EQ(s[4], 0x400154u);
  // The object's own counts come back once it is written.
  EXPECT_EQ(o.hdr.cbLine, 5);
  EXPECT_EQ(o.hdr.ilineMax, 6);
}

TEST_F(Writer, NoLinesWithoutLocalSymbolsOrForDamagedFiles) {
  // -x writes no lines, so none are counted.
  xflag = 1;
  write_obj_symbolic();
  EXPECT_EQ(line_outbuf->nbytes, 0);
  EXPECT_EQ(out_hdrr.ilineMax, 0);
  EXPECT_EQ(out_hdrr.cbLine, 0);
  xflag = 0;

  struct Case {
    int32_t cbLineOffset, cbLine;
    const char *message;
  };
  const Case cases[] = {{6, 0, "bad cbLineOffset in file table entry"},
                        {0, 6, "bad cbLine in file table entry"},
                        {2, 4, "bad cbLine in file table entry"}};
  for (const Case &c : cases) {
    seal();
    xmfd(mfd)->written = 0;
    xmfd(mfd)->fdr = fd;
    xmfd(mfd)->fdr.cbLineOffset = c.cbLineOffset;
    xmfd(mfd)->fdr.cbLine = c.cbLine;
    ::testing::internal::CaptureStderr();
    const int st = exit_status([&] { write_obj_symbolic(); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(st, 1) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace
