// .eh_frame records, call-frame programs, LSDAs and the search table, read
// and written by the link's unwind-table unit; every expected byte worked out
// by hand from the DWARF and LSDA layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ehframe.h"

namespace {

using Bytes = std::vector<unsigned char>;
const plat::Codec &big = plat::kBigCodec;
const plat::Codec &little = plat::kLittleCodec;

// The .eh_frame gcc writes for one procedure of `int c3(void)` (-O1
// -funwind-tables, big-endian): a "zR" CIE with sdata4 pointers and an FDE
// whose frame is 152 bytes with ra saved at CFA-4.
Bytes gcc_section() {
  return {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 'z',  'R',  0x00, 0x01, 0x7c, 0x1f, 0x01,
          0x0b, 0x0d, 0x1d, 0x00,  // CIE: def_cfa_register r29, nop
          0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24,
          0x00,                    // FDE: pc 0 (relocated), range 0x24, no augmentation data
          0x44, 0x0e, 0x98, 0x01, 0x44, 0x9f, 0x01, 0x5c, 0x0e, 0x00, 0xdf};
}

// Moves a program's rows by a table of (old, new) offsets.
class Table final : public eh::Locations {
 public:
  explicit Table(std::vector<std::pair<uint64_t, uint64_t>> m) : m_(std::move(m)) {}
  bool moved(uint64_t old, uint64_t *now, std::string *why) const override {
    for (auto &p : m_)
      if (p.first == old) return *now = p.second, true;
    *why = "no such row";
    return false;
  }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> m_;
};

class Same final : public eh::Locations {
 public:
  bool moved(uint64_t old, uint64_t *now, std::string *) const override { return *now = old, true; }
};

TEST(EhLeb, UnsignedAndSignedForms) {
  struct Case {
    uint64_t v;
    size_t width;
    Bytes want;
  } cases[] = {{0, 0, {0x00}},           {127, 0, {0x7f}},       {128, 0, {0x80, 0x01}},
               {624485, 0, {0xe5, 0x8e, 0x26}}, {5, 3, {0x85, 0x80, 0x00}}, {200, 2, {0xc8, 0x01}},
               {0, 2, {0x80, 0x00}}};
  for (const Case &c : cases) {
    Bytes out;
    eh::put_uleb(out, c.v, c.width);
    EXPECT_EQ(out, c.want) << c.v << " in " << c.width;
    eh::Cursor k{out.data(), out.size(), 0, &big};
    EXPECT_EQ(k.uleb(), c.v);
    EXPECT_TRUE(k.ok);
    EXPECT_EQ(k.at, out.size());
  }
  struct SCase {
    int64_t v;
    Bytes want;
  } scases[] = {{-1, {0x7f}}, {-128, {0x80, 0x7f}}, {63, {0x3f}}, {64, {0xc0, 0x00}}, {-4, {0x7c}},
                {-65, {0xbf, 0x7f}}};
  for (const SCase &c : scases) {
    Bytes out;
    eh::put_sleb(out, c.v);
    EXPECT_EQ(out, c.want) << c.v;
    eh::Cursor k{out.data(), out.size(), 0, &big};
    EXPECT_EQ(k.sleb(), c.v);
  }
  // A number whose last byte is missing reads as a failure, not past the end.
  const Bytes cut = {0x80, 0x80};
  eh::Cursor k{cut.data(), cut.size(), 0, &big};
  k.uleb();
  EXPECT_FALSE(k.ok);
}

TEST(EhAdvance, ShortestFormInTheTargetsOrder) {
  struct Case {
    uint64_t delta;
    const plat::Codec *c;
    Bytes want;
  } cases[] = {{0, &big, {}},
               {1, &big, {0x41}},
               {63, &big, {0x7f}},
               {64, &big, {0x02, 0x40}},
               {255, &little, {0x02, 0xff}},
               {256, &big, {0x03, 0x01, 0x00}},
               {256, &little, {0x03, 0x00, 0x01}},
               {65535, &big, {0x03, 0xff, 0xff}},
               {65536, &big, {0x04, 0x00, 0x01, 0x00, 0x00}},
               {65536, &little, {0x04, 0x00, 0x00, 0x01, 0x00}}};
  for (const Case &c : cases) {
    Bytes out;
    eh::put_advance(out, c.delta, *c.c);
    EXPECT_EQ(out, c.want) << c.delta;
  }
}

TEST(EhParse, GccRecords) {
  const Bytes s = gcc_section();
  eh::Section sec;
  std::string why;
  ASSERT_TRUE(eh::parse(s.data(), s.size(), big, &sec, &why)) << why;
  ASSERT_EQ(sec.cies.size(), 1u);
  ASSERT_EQ(sec.fdes.size(), 1u);
  const eh::Cie &c = sec.cies[0];
  EXPECT_EQ(c.offset, 0u);
  EXPECT_EQ(c.end, 0x14u);
  EXPECT_EQ(c.version, 1);
  EXPECT_TRUE(c.z);
  EXPECT_EQ(c.aug, "R");
  EXPECT_EQ(c.code_align, 1u);
  EXPECT_EQ(c.data_align, -4);
  EXPECT_EQ(c.ra, 31u);
  EXPECT_EQ(c.fde_enc, eh::kSdata4);
  EXPECT_EQ(c.lsda_enc, eh::kOmit);
  EXPECT_EQ(c.insns, 0x11u);
  const eh::Fde &f = sec.fdes[0];
  EXPECT_EQ(f.offset, 0x14u);
  EXPECT_EQ(f.end, 0x30u);
  EXPECT_EQ(f.cie, 0u);
  EXPECT_EQ(f.pc.at, 0x1cu);
  EXPECT_EQ(f.pc.width, 4);
  EXPECT_EQ(f.range.raw, 0x24);
  EXPECT_EQ(f.insns, 0x25u);
  uint32_t reg = 0;
  bool plain = false;
  ASSERT_TRUE(eh::initial_cfa_register(s.data(), c.end, c, &reg, &plain, &why));
  EXPECT_EQ(reg, 29u);
  EXPECT_TRUE(plain);
}

TEST(EhParse, RefusesWhatItCannotRead) {
  struct Case {
    const char *what;
    Bytes bytes;
    const char *why;
  } cases[] = {
      {"length past the end", {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00}, "passes the section's end"},
      {"64-bit DWARF", {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}, "64-bit"},
      {"CIE version 2", {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x7c}, "version 2"},
      {"augmentation without z", {0x00, 0x00, 0x00, 0x0c, 0, 0, 0, 0, 0x01, 'e', 'h', 0x00, 0x01, 0x7c, 0x1f, 0x00},
       "does not begin with 'z'"},
      {"unknown letter", {0x00, 0x00, 0x00, 0x0c, 0, 0, 0, 0, 0x01, 'z', 'B', 0x00, 0x01, 0x7c, 0x1f, 0x00},
       "letter 'B'"},
      {"FDE naming no CIE", {0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0},
       "names no CIE"},
      {"FDE whose CIE lies before the section", {0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0},
       "before the section"},
      {"zero length before the end", {0, 0, 0, 0, 0x00, 0x00, 0x00, 0x01}, "length 0 before"},
      {"text-relative pointers", {0x00, 0x00, 0x00, 0x0e, 0, 0, 0, 0, 0x01, 'z', 'R', 0x00, 0x01, 0x7c, 0x1f, 0x01, 0x2b, 0x00},
       "relative to text"},
  };
  for (const Case &c : cases) {
    eh::Section sec;
    std::string why;
    EXPECT_FALSE(eh::parse(c.bytes.data(), c.bytes.size(), big, &sec, &why)) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
  // The terminator at the end, with zeros after it, is an end.
  Bytes s = gcc_section();
  s.insert(s.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  eh::Section sec;
  std::string why;
  EXPECT_TRUE(eh::parse(s.data(), s.size(), big, &sec, &why)) << why;
}

TEST(EhProgram, GrownFrameAndMovedRows) {
  const Bytes s = gcc_section();
  eh::Section sec;
  std::string why;
  ASSERT_TRUE(eh::parse(s.data(), s.size(), big, &sec, &why));
  const eh::Fde &f = sec.fdes[0];
  // The converted procedure: a 3-word gp set-up in front (rows move by 12 and
  // more), the frame 168 bytes, ra still 20 bytes below the new CFA.
  const Table locs({{4, 20}, {8, 24}, {36, 64}});
  eh::FrameGrowth g;
  g.grow = 16;
  g.below = 0;
  Bytes out;
  int64_t deepest = -1;
  ASSERT_TRUE(eh::rewrite_program(s.data() + f.insns, f.end - f.insns, sec.cies[0], 29, &locs, g, {}, big, out, &why,
                                  &deepest))
      << why;
  EXPECT_EQ(out, (Bytes{0x54, 0x0e, 0xa8, 0x01, 0x44, 0x9f, 0x05, 0x68, 0x0e, 0x00, 0xdf}));
  EXPECT_EQ(deepest, 152);  // the input's frame
  // The gp slot below ra's save: ra keeps its place from the CFA.
  g.below = -4;
  out.clear();
  ASSERT_TRUE(eh::rewrite_program(s.data() + f.insns, f.end - f.insns, sec.cies[0], 29, &locs, g, {}, big, out, &why));
  EXPECT_EQ(out, (Bytes{0x54, 0x0e, 0xa8, 0x01, 0x44, 0x9f, 0x01, 0x68, 0x0e, 0x00, 0xdf}));
  // Nothing moved: the same program.
  out.clear();
  ASSERT_TRUE(eh::rewrite_program(s.data() + f.insns, f.end - f.insns, sec.cies[0], 29, nullptr, eh::FrameGrowth{}, {},
                                  big, out, &why));
  EXPECT_EQ(out, Bytes(s.begin() + f.insns, s.end()));
}

TEST(EhProgram, FramePointerStatesAndLongAdvances) {
  eh::Cie cie;
  cie.data_align = -4;
  // def_cfa_offset 24; advance 4; def_cfa_register r30; remember; advance 4;
  // def_cfa r29 0; advance 4; restore_state; def_cfa_offset 32 (of r30);
  // offset_extended_sf r16 -2 (CFA+8, above the slot).
  const Bytes p = {0x0e, 0x18, 0x44, 0x0d, 0x1e, 0x0a, 0x44, 0x0c, 0x1d, 0x00, 0x44, 0x0b, 0x0e, 0x20, 0x11, 0x10, 0x7e};
  const Table locs({{4, 4}, {8, 300}, {12, 70000}});
  eh::FrameGrowth g;
  g.grow = 16;
  g.below = -8;
  Bytes out;
  std::string why;
  ASSERT_TRUE(eh::rewrite_program(p.data(), p.size(), cie, 29, &locs, g, {}, little, out, &why)) << why;
  const Bytes want = {0x0e, 0x28,              // 40
                      0x44, 0x0d, 0x1e, 0x0a,  // advance 4
                      0x03, 0x28, 0x01,        // advance 296, little-endian
                      0x0c, 0x1d, 0x00,        // a depth of 0 stays
                      0x04, 0x44, 0x10, 0x01, 0x00,  // advance 69700
                      0x0b, 0x0e, 0x30, 0x11, 0x10, 0x7e};
  EXPECT_EQ(out, want);
}

TEST(EhProgram, RefusesWhatItCannotMove) {
  eh::Cie cie;
  cie.data_align = -4;
  const Same same;
  eh::FrameGrowth g;
  g.grow = 16;
  struct Case {
    const char *what;
    Bytes p;
    bool grows;
    const char *why;  // null: accepted
  } cases[] = {
      {"CFA by expression, frame grows", {0x0f, 0x02, 0x8d, 0x00}, true, "expression"},
      {"CFA by expression, nothing moves", {0x0f, 0x02, 0x8d, 0x00}, false, nullptr},
      {"register by expression, frame grows", {0x10, 0x1f, 0x01, 0x96}, true, "expression"},
      {"CFA from another register", {0x0c, 0x11, 0x08}, true, "register 17"},
      {"a depth of 0 from another register", {0x0c, 0x11, 0x00}, true, nullptr},
      {"set_loc", {0x01, 0, 0, 0, 0}, false, "DW_CFA_set_loc"},
      {"unknown operation", {0x3e}, false, "0x3e"},
      {"truncated operand", {0x0e, 0x80}, false, "passes the program's end"},
      {"restore_state without remember", {0x0b}, false, "without a state"},
  };
  for (const Case &c : cases) {
    Bytes out;
    std::string why;
    const bool ok = eh::rewrite_program(c.p.data(), c.p.size(), cie, 29, &same, c.grows ? g : eh::FrameGrowth{}, {},
                                        big, out, &why);
    if (!c.why) {
      EXPECT_TRUE(ok) << c.what << ": " << why;
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

TEST(EhProgram, InsertedRowsGoFirstAtTheirPlace) {
  eh::Cie cie;
  cie.data_align = -4;
  const Bytes p = {0x44, 0x0e, 0x20};  // advance 4; def_cfa_offset 32
  const Table locs({{4, 28}});
  eh::FrameGrowth g;
  g.grow = 16;
  const std::vector<eh::Insert> ins = {{8, {0x0a, 0x09, 0x1f, 0x19}}, {24, {0x0b}}};
  Bytes out;
  std::string why;
  ASSERT_TRUE(eh::rewrite_program(p.data(), p.size(), cie, 29, &locs, g, ins, big, out, &why)) << why;
  EXPECT_EQ(out, (Bytes{0x48, 0x0a, 0x09, 0x1f, 0x19, 0x50, 0x0b, 0x44, 0x0e, 0x30}));
  // Rows placed after the program's last come at the end.
  out.clear();
  const Bytes none = {0x0e, 0x00};
  ASSERT_TRUE(eh::rewrite_program(none.data(), none.size(), cie, 29, &locs, g, ins, big, out, &why));
  EXPECT_EQ(out, (Bytes{0x0e, 0x00, 0x48, 0x0a, 0x09, 0x1f, 0x19, 0x50, 0x0b}));
}

TEST(EhProgram, BoundCoversTheLongestRewrite) {
  const Bytes s = gcc_section();
  eh::Section sec;
  std::string why;
  ASSERT_TRUE(eh::parse(s.data(), s.size(), big, &sec, &why));
  const eh::Fde &f = sec.fdes[0];
  size_t bound = 0;
  ASSERT_TRUE(eh::program_bound(s.data() + f.insns, f.end - f.insns, &bound, &why));
  // Every row carried far: each advance takes its longest form.
  const Table far({{4, 0x20000}, {8, 0x40000}, {36, 0x60000}});
  eh::FrameGrowth g;
  g.grow = 16;
  g.below = 0;
  Bytes out;
  ASSERT_TRUE(eh::rewrite_program(s.data() + f.insns, f.end - f.insns, sec.cies[0], 29, &far, g, {}, big, out, &why));
  EXPECT_LE(out.size(), bound);
}

TEST(EhLsda, CallSitesMovedTailKept) {
  // gcc's LSDA of a procedure with one cleanup: no type table, two sites.
  const Bytes in = {0xff, 0xff, 0x01, 0x08, 0x10, 0x08, 0x40, 0x00, 0x20, 0x3c, 0x00, 0x00};
  eh::Lsda l;
  std::string why;
  ASSERT_TRUE(eh::parse_lsda(in.data(), in.size(), 0, big, &l, &why)) << why;
  ASSERT_EQ(l.sites.size(), 2u);
  EXPECT_EQ(l.sites[0].start, 0x10u);
  EXPECT_EQ(l.sites[0].length, 8u);
  EXPECT_EQ(l.sites[0].landing_pad, 0x40u);
  EXPECT_EQ(l.sites[1].start, 0x20u);
  EXPECT_EQ(l.sites[1].length, 0x3cu);
  EXPECT_EQ(l.actions, 12u);
  l.sites[0] = {0x20, 0x10, 0x80, 0};
  l.sites[1] = {0x40, 0x50, 0, 0};
  Bytes out;
  EXPECT_EQ(eh::write_lsda(l, nullptr, 0, 1, out), 13u);
  EXPECT_EQ(out, (Bytes{0xff, 0xff, 0x01, 0x09, 0x20, 0x10, 0x80, 0x01, 0x00, 0x40, 0x50, 0x00, 0x00}));
  // The tail wanted at 0 modulo 4: the table's length takes four bytes.
  out.clear();
  EXPECT_EQ(eh::write_lsda(l, nullptr, 0, 0x10, out), 16u);
  EXPECT_EQ(out, (Bytes{0xff, 0xff, 0x01, 0x89, 0x80, 0x80, 0x00, 0x20, 0x10, 0x80, 0x01, 0x00, 0x40, 0x50, 0x00, 0x00}));
}

TEST(EhLsda, TypeTableFollowsItsActions) {
  // One site with action 1; the action (filter 1, no next), a byte of
  // padding, one type entry of four bytes; the type table's base at 16.
  const Bytes in = {0xff, 0x00, 0x0d, 0x01, 0x04, 0x04, 0x08, 0x0c, 0x01,
                    0x01, 0x00, 0x00, 0xaa, 0xbb, 0xcc, 0xdd};
  eh::Lsda l;
  std::string why;
  ASSERT_TRUE(eh::parse_lsda(in.data(), in.size(), 0, big, &l, &why)) << why;
  EXPECT_EQ(l.ttype_enc, 0x00);
  EXPECT_EQ(l.ttype_base, 16u);
  EXPECT_EQ(l.actions, 9u);
  l.sites[0] = {0x84, 8, 0x100, 1};
  Bytes out;
  const size_t tail = eh::write_lsda(l, in.data() + 9, in.size() - 9, 9 % 4, out);
  EXPECT_EQ(tail, 13u);
  EXPECT_EQ(out, (Bytes{0xff, 0x00, 0x11, 0x01, 0x86, 0x80, 0x00, 0x84, 0x01, 0x08, 0x80, 0x02, 0x01,
                        0x01, 0x00, 0x00, 0xaa, 0xbb, 0xcc, 0xdd}));
  // Read back: the same sites and the type table's base just after the entry.
  eh::Lsda back;
  ASSERT_TRUE(eh::parse_lsda(out.data(), out.size(), 0, big, &back, &why)) << why;
  EXPECT_EQ(back.ttype_base, 20u);
  EXPECT_EQ(back.sites[0].landing_pad, 0x100u);
}

TEST(EhLsda, Refusals) {
  struct Case {
    const char *what;
    Bytes b;
    const char *why;
  } cases[] = {
      {"landing-pad base", {0x00, 0, 0, 0, 0, 0xff, 0x01, 0x00}, "landing-pad base"},
      {"call sites past the end", {0xff, 0xff, 0x01, 0x10, 0x00}, "passes the section's end"},
      {"a site cut", {0xff, 0xff, 0x01, 0x03, 0x00, 0x00, 0x00}, "call site passes"},
      {"sites as pc-relative pointers", {0xff, 0xff, 0x1b, 0x00}, "encoding other than offsets"},
      {"type table before actions", {0xff, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00}, "before its actions"},
  };
  for (const Case &c : cases) {
    eh::Lsda l;
    std::string why;
    EXPECT_FALSE(eh::parse_lsda(c.b.data(), c.b.size(), 0, big, &l, &why)) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

TEST(EhWrite, RecordsWithSelfRelativePointers) {
  const Bytes s = gcc_section();
  eh::Section sec;
  std::string why;
  ASSERT_TRUE(eh::parse(s.data(), s.size(), big, &sec, &why));
  Bytes out;
  const Bytes prog(s.begin() + sec.cies[0].insns, s.begin() + sec.cies[0].end);
  eh::write_cie(sec.cies[0], eh::CieOut{}, prog, 0x2000, big, out);
  EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0x01, 'z', 'R', 0x00, 0x01, 0x7c, 0x1f, 0x01, 0x1b,
                        0x0d, 0x1d, 0x00}));
  // A CIE with a personality reached through a word of data, LSDAs, no 'R'
  // in the input: 'R' joins, pointers become pcrel sdata4.
  eh::Cie c = sec.cies[0];
  c.aug = "PL";
  eh::CieOut how;
  how.personality = true;
  how.personality_indirect = true;
  how.personality_target = 0x3000;
  out.clear();
  eh::write_cie(c, how, {0x0d, 0x1d}, 0x2000, little, out);
  EXPECT_EQ(out, (Bytes{0x18, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x01, 'z', 'P', 'L', 'R', 0x00, 0x01, 0x7c, 0x1f, 0x07,
                        0x9b, 0xed, 0x0f, 0x00, 0x00, 0x1b, 0x1b, 0x0d, 0x1d, 0x00}));
  eh::FdeOut f;
  f.cie_at = 0x2000;
  f.start = 0x400100;
  f.end = 0x400140;
  f.lsda_field = true;
  f.lsda_target = 0x5000;
  out.clear();
  eh::write_fde(f, {0x44}, 0x2020, big, out);
  EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x24, 0x00, 0x3f, 0xe0, 0xd8, 0x00, 0x00, 0x00,
                        0x40, 0x04, 0x00, 0x00, 0x2f, 0xcf, 0x44, 0x00, 0x00}));
  // No LSDA for this one: a pointer of 0.
  f.lsda_target = 0;
  out.clear();
  eh::write_fde(f, {}, 0x2020, big, out);
  EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x24, 0x00, 0x3f, 0xe0, 0xd8, 0x00, 0x00, 0x00,
                        0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(EhHdr, SortedSearchTable) {
  Bytes out;
  eh::write_hdr(0x1000, 0x1020, {{0x400, 0x1030}, {0x300, 0x1024}}, big, out);
  EXPECT_EQ(out.size(), eh::hdr_size(2));
  EXPECT_EQ(out, (Bytes{0x01, 0x1b, 0x03, 0x3b, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x02,
                        0xff, 0xff, 0xf3, 0x00, 0x00, 0x00, 0x00, 0x24, 0xff, 0xff, 0xf4, 0x00, 0x00, 0x00, 0x00, 0x30}));
}

// Damaged sections: every truncation and many single-byte changes of a
// section with a personality, LSDA pointers and two FDEs read without a
// fault (the sanitizers watch), and programs of those read rewritten too.
TEST(EhParse, DamagedSectionsNeverFault) {
  Bytes s = {0x00, 0x00, 0x00, 0x18, 0, 0, 0, 0, 0x01, 'z', 'P', 'L', 'R', 0x00, 0x01, 0x7c, 0x1f, 0x07,
             0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x0d, 0x1d, 0x00};
  const Bytes fde = {0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0x40,
                     0x04, 0, 0, 0, 0, 0x44, 0x0e, 0x20, 0x44, 0x9f, 0x01, 0x0a, 0x0e, 0x00, 0x0b, 0x00};
  s.insert(s.end(), fde.begin(), fde.end());
  Bytes second = fde;
  second[7] = 0x40;  // its CIE pointer: back to offset 0
  s.insert(s.end(), second.begin(), second.end());
  std::string why;
  eh::Section sec;
  ASSERT_TRUE(eh::parse(s.data(), s.size(), big, &sec, &why)) << why;
  ASSERT_EQ(sec.fdes.size(), 2u);
  const Same same;
  eh::FrameGrowth g;
  g.grow = 16;
  auto exercise = [&](const Bytes &b) {
    eh::Section x;
    std::string w;
    if (!eh::parse(b.data(), b.size(), big, &x, &w)) return;
    for (const eh::Fde &f : x.fdes) {
      ASSERT_LT(f.cie, x.cies.size());
      ASSERT_LE(f.insns, f.end);
      ASSERT_LE(f.end, b.size());
      Bytes out;
      eh::rewrite_program(b.data() + f.insns, f.end - f.insns, x.cies[f.cie], 29, &same, g, {}, big, out, &w);
      size_t bound;
      eh::program_bound(b.data() + f.insns, f.end - f.insns, &bound, &w);
    }
  };
  for (size_t n = 0; n <= s.size(); ++n) exercise(Bytes(s.begin(), s.begin() + long(n)));
  uint32_t seed = 12345;
  for (int round = 0; round < 4000; ++round) {
    Bytes b = s;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      b[(seed >> 8) % b.size()] = uint8_t(seed >> 20);
    }
    exercise(b);
  }
}

}  // namespace
