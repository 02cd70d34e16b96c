// Relocation of one section on hand-made objects: each type's value worked
// out by hand, the messages and counts of values that do not fit, and the
// malformed entries that end the link.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "diag.h"
#include "libobj/relocfield.h"
#include "platform/endian.h"
#include "relocate.h"
#include "tables.h"
#include "tt.h"

namespace {

reloc rel(uint32_t vaddr, uint32_t symndx, uint32_t type, uint32_t ext = 0) {
  reloc r{};
  r.r_vaddr = int32_t(vaddr);
  r.r_symndx = symndx;
  r.r_type = type;
  r.r_extern = ext;
  return r;
}

struct RelocTest : ::testing::Test {
  obj_file o{};
  scnhdr hdr[S_NSCN]{};
  aouthdr ah{};
  std::vector<unsigned char> text;
  std::vector<MEXTR *> exts;
  std::string out, err;

  void SetUp() override {
    fresh();
    sharable = 0;
    targetsex = headersex = 0;
    for (int k = 0; k < S_NSCN; ++k) o.scn[k] = &hdr[k];
    std::memcpy(hdr[S_TEXT].s_name, ".text", 5);
    hdr[S_TEXT].s_vaddr = 0;
    o.ah = &ah;
    o.name = const_cast<char *>("a.o");
    o.extmap_base = -1;
    cur_obj = &o;
  }
  void TearDown() override {
    cur_obj = nullptr;
    reset_globals();
  }
  // Externals of the object: name, value, storage class.
  void externals(std::vector<std::tuple<const char *, int32_t, uint32_t>> v) {
    o.hdr.iextMax = int32_t(v.size());
    o.extmap_base = allo_extmap(int(v.size()));
    for (size_t k = 0; k < v.size(); ++k) {
      MEXTR *m = allo_mext(nullptr);
      *m = MEXTR{};
      m->name = std::get<0>(v[k]);
      m->ext.asym.value = std::get<1>(v[k]);
      m->ext.asym.sc = std::get<2>(v[k]);
      set_mext_state(m, MS_DEFINED);
      set_extmap(o.extmap_base + int(k), m);
      exts.push_back(m);
    }
  }
  void words(std::vector<uint32_t> w) {
    text.assign(w.size() * 4, 0);
    for (size_t k = 0; k < w.size(); ++k) plat::pb32(&text[k * 4], w[k]);
    hdr[S_TEXT].s_size = int32_t(text.size());
  }
  uint32_t word(size_t k) const { return plat::ub32(&text[k * 4]); }
  // Relocates the text as section 1 from old to new; the exit status if
  // the link ended, else -1.
  int run(std::vector<reloc> &r, uint32_t old_a, uint32_t new_a, uint32_t flags = 0) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int st = exit_status([&] {
      relocate(text.data(), r.data(), int32_t(text.size()), int32_t(r.size()), old_a, new_a,
               &hdr[S_TEXT], flags, R_SN_TEXT);
    });
    err = ::testing::internal::GetCapturedStderr();
    out = ::testing::internal::GetCapturedStdout();
    return st;
  }
};

TEST_F(RelocTest, SharedFieldArithmetic) {
  // The carry makes the high half pair with a negative low half.
  EXPECT_EQ(relfield::hi16_carry(0x12348000u), 0x1235u);
  EXPECT_EQ(relfield::hi16_carry(0x12347fffu), 0x1234u);
  EXPECT_EQ(relfield::hi16_carry(0xffff8000u), 0x0000u);
  EXPECT_EQ(relfield::hilo_addend(0x3c011234, 0x24218000), 0x12338000u);
  EXPECT_TRUE(relfield::fits_s16(-32768));
  EXPECT_FALSE(relfield::fits_s16(32768));
  EXPECT_EQ(relfield::s16_excess(40000), 7233);
  EXPECT_EQ(relfield::s16_excess(-40000), -7232);
  EXPECT_TRUE(relfield::jump_reaches(0x0ffffff8, 0x00000000));
  EXPECT_FALSE(relfield::jump_reaches(0x0ffffffc, 0x00000000));
  EXPECT_TRUE(relfield::fits_branch(-131072));
  EXPECT_FALSE(relfield::fits_branch(131072));
}

TEST_F(RelocTest, LocalEntriesMoveByTheSectionDisplacement) {
  // Text at 0 in the object lands at 0x400100 (base 0x400000, offset 0x100);
  // data at 0x1000 lands at 0x10000020.
  t_base = 0x400000;
  o.text_start = 0x100;
  d_base = 0x10000000;
  o.data_start = 0x20;
  hdr[S_DATA].s_vaddr = 0x1000;
  words({0x3c041234, 0x24848000,   // lui/addiu of 0x12338000 against text
         0x3c050000, 0x24a51010,   // lui/addiu of 0x1010 against data
         0x08000010,               // j 0x40 (local, text)
         0x00001008});             // .word 0x1008 against data
  std::vector<reloc> r = {rel(0, R_SN_TEXT, R_REFHI), rel(4, R_SN_TEXT, R_REFLO),
                          rel(8, R_SN_DATA, R_REFHI), rel(12, R_SN_DATA, R_REFLO),
                          rel(16, R_SN_TEXT, R_JMPADDR), rel(20, R_SN_DATA, R_REFWORD)};
  ASSERT_EQ(run(r, 0, 0x400100), -1) << err;
  // 0x12338000 + 0x400100 = 0x12738100: high 0x1274 with the carry, low 0x8100.
  EXPECT_EQ(word(0), 0x3c041274u);
  EXPECT_EQ(word(1), 0x24848100u);
  // 0x1010 + 0x0fffe020 = 0x10000030.
  EXPECT_EQ(word(2), 0x3c051000u);
  EXPECT_EQ(word(3), 0x24a50030u);
  // 0x40 + 0x400100 = 0x400140, stored as 0x100050.
  EXPECT_EQ(word(4), 0x08100050u);
  EXPECT_EQ(word(5), 0x10000028u);
  const uint32_t want[] = {0x400100, 0x400104, 0x400108, 0x40010c, 0x400110, 0x400114};
  for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(uint32_t(r[k].r_vaddr), want[k]) << k;
  EXPECT_EQ(errors, 0);
}

TEST_F(RelocTest, PairWithZeroDisplacementIsUnchanged) {
  words({0x3c011234, 0x24218000});
  std::vector<reloc> r = {rel(0, R_SN_TEXT, R_REFHI), rel(4, R_SN_TEXT, R_REFLO)};
  ASSERT_EQ(run(r, 0, 0), -1) << err;
  EXPECT_EQ(word(0), 0x3c011234u);
  EXPECT_EQ(word(1), 0x24218000u);
}

TEST_F(RelocTest, ExternalEntries) {
  externals({{"f", 0x00400200, scText}, {"buf", 0x10000ffc, scData}, {"u", 0, scUndefined}});
  words({0x0c000000,               // jal f
         0x3c020000, 0x24420008,   // lui/addiu buf+8
         0x00000004,               // .word buf+4
         0x0c000000});             // jal u (undefined: left alone)
  std::vector<reloc> r = {rel(0, 0, R_JMPADDR, 1), rel(4, 1, R_REFHI, 1), rel(8, 1, R_REFLO, 1),
                          rel(12, 1, R_REFWORD, 1), rel(16, 2, R_JMPADDR, 1)};
  ASSERT_EQ(run(r, 0, 0x400000), -1) << err;
  EXPECT_EQ(word(0), 0x0c100080u);
  // buf + 8 = 0x10001004.
  EXPECT_EQ(word(1), 0x3c021000u);
  EXPECT_EQ(word(2), 0x24421004u);
  EXPECT_EQ(word(3), 0x10001000u);
  EXPECT_EQ(word(4), 0x0c000000u);
  // The undefined symbol's entry names its merged record's number.
  EXPECT_EQ(r[4].r_symndx, uint32_t(mextx(exts[2])));
  EXPECT_EQ(uint32_t(r[4].r_vaddr), 0x400010u);
}

TEST_F(RelocTest, RelocatableLinkLeavesExternalFields) {
  relocatable = 1;
  externals({{"pad", 0x1000, scData}, {"f", 0x00400200, scText}});
  t_base = 0;
  o.text_start = 0x40;
  words({0x0c000004, 0x3c040000, 0x24840010, 0x08000002});
  std::vector<reloc> r = {rel(0, 1, R_JMPADDR, 1), rel(4, R_SN_TEXT, R_REFHI),
                          rel(8, R_SN_TEXT, R_REFLO), rel(12, R_SN_TEXT, R_JMPADDR)};
  ASSERT_EQ(run(r, 0, 0x40), -1) << err;
  EXPECT_EQ(word(0), 0x0c000004u);  // addend stays
  EXPECT_EQ(r[0].r_symndx, uint32_t(mextx(exts[1])));
  EXPECT_EQ(r[0].r_extern, 1u);
  EXPECT_EQ(word(1), 0x3c040000u);
  EXPECT_EQ(word(2), 0x24840050u);  // 0x10 + 0x40
  EXPECT_EQ(word(3), 0x08000012u);  // 8 + 0x40 = 0x48
  EXPECT_EQ(uint32_t(r[3].r_vaddr), 0x4cu);
}

TEST_F(RelocTest, StaticLinkSkipsAbsEntries) {
  words({0x3c1c0000});
  std::vector<reloc> r = {rel(0, 1, R_ABS, 0)};
  ASSERT_EQ(run(r, 0, 0x400000), -1);
  EXPECT_EQ(r[0].r_vaddr, 0);
  EXPECT_EQ(word(0), 0x3c1c0000u);
}

TEST_F(RelocTest, AbsHalvesRestartInEachSection) {
  // A section with one odd half must not shift the next section's pair.
  sharable = 2;
  externals({{"_gp", 0x10018000, scAbs}});
  for (int pass = 0; pass < 2; ++pass) {
    words({0x3c1c0000, 0x279c0000});
    std::vector<reloc> r = {rel(0, 0, R_ABS, 1), rel(4, 0, R_ABS, 1)};
    if (pass == 0) r.pop_back();
    ASSERT_EQ(run(r, 0, 0), -1) << err;
    EXPECT_EQ(word(0), 0x3c1c1002u) << pass;  // 0x10018000: high 0x1002 with the carry
    if (pass == 1) {
      EXPECT_EQ(word(1), 0x279c8000u);
    }
  }
}

TEST_F(RelocTest, OverflowPlaceholderIsZeroedAndSkipped) {
  words({0x00000010, 0x00000020});
  std::vector<reloc> r = {rel(70001, 0, R_REFWORD), rel(4, R_SN_TEXT, R_REFWORD)};
  t_base = 0x100;
  ASSERT_EQ(run(r, 0, 0x100, S_NRELOC_OVFL), -1) << err;
  EXPECT_EQ(r[0].r_vaddr, 0);
  EXPECT_EQ(r[0].r_symndx, 0u);
  EXPECT_EQ(word(0), 0x10u);
  EXPECT_EQ(word(1), 0x120u);
}

TEST_F(RelocTest, ValuesThatDoNotFitCountAsErrors) {
  struct Case {
    const char *what;
    uint32_t insn, type, new_a;
    int32_t value;
    uint32_t want;
    const char *msg;
  } cases[] = {
      {"half", 0x7fff0000, R_REFHALF, 0, 1, 0x80000000, "half word relocation out-of-range\n"},
      // From 0x0ffffffc the delay slot lies in the second 256 MB region.
      {"jump", 0x0c000000, R_JMPADDR, 0x0ffffffc, 0x00000100, 0x0c000040,
       "can't jump from 0xffffffc to 0x100 (s)\n"},
  };
  for (const Case &c : cases) {
    fresh();
    sharable = 0;
    targetsex = 0;
    cur_obj = &o;
    externals({{"s", c.value, scData}});
    words({c.insn});
    std::vector<reloc> r = {rel(0, 0, c.type, 1)};
    if (c.type == R_REFHALF) r[0] = rel(0, R_SN_TEXT, R_REFHALF), t_base = 1;
    ASSERT_EQ(run(r, 0, c.new_a), -1) << c.what << err;
    EXPECT_EQ(word(0), c.want) << c.what;
    EXPECT_NE(err.find(c.msg), std::string::npos) << c.what << err;
    EXPECT_EQ(errors, 1) << c.what;
  }
}

TEST_F(RelocTest, GpRangeExcessAndMessages) {
  gp_value = 0x10008000;
  externals({{"big", 0x10008000 + 40000, scSData}, {"far", 0x10008000 - 40000, scData},
             {"_gp", 0x10008000, scAbs}});
  p_gp = exts[2];
  words({0x8f820000, 0x8f830000});
  std::vector<reloc> r = {rel(0, 0, R_GPREL, 1), rel(4, 1, R_GPREL, 1)};
  ASSERT_EQ(run(r, 0, 0), -1) << err;
  EXPECT_EQ(word(0), 0x8f820000u | (40000 & 0xffff));
  EXPECT_EQ(word(1), 0x8f830000u | (uint32_t(-40000) & 0xffff));
  EXPECT_EQ(total_positive_excess, 7233);
  EXPECT_EQ(total_negative_excess, 7232);
  EXPECT_EQ(gp_range_errors, 1);
  EXPECT_EQ(bestGnumflag, 1);
  EXPECT_EQ(errors, 2);
  // Only the first small-data error of the link names the object.
  EXPECT_EQ(out, "GP a.o\n");
  EXPECT_NE(err.find("gp relocation out-of-range errors have occured"), std::string::npos);
  EXPECT_NE(err.find("symbol far has incompatible declarations"), std::string::npos);
  EXPECT_NE(err.find("for relocation entry 1 for symbol: far\n"), std::string::npos);
}

TEST_F(RelocTest, GprelWithoutGpWarns) {
  gp_value = 0x10008000;
  externals({{"v", 0x10008010, scSData}});
  words({0x8f820004});
  std::vector<reloc> r = {rel(0, 0, R_GPREL, 1)};
  ASSERT_EQ(run(r, 0, 0), -1);
  EXPECT_EQ(word(0), 0x8f820014u);
  EXPECT_NE(err.find("R_GPREL relocation entry with no global pointer reference\n"), std::string::npos);
  EXPECT_EQ(errors, 0);
}

TEST_F(RelocTest, LocalGprelUsesTheObjectsGp) {
  // A small datum at 0x20 of the object's own .sdata, its gp 0x8010;
  // output .sdata at 0x10000000 + 0x40, output gp 0x10008000.
  ah.gp_value = 0x8010;
  hdr[S_SDATA].s_vaddr = 0x10;
  sd_base = 0x10000000;
  o.sdata_start = 0x40;
  gp_value = 0x10008000;
  externals({{"_gp", 0, scAbs}});
  p_gp = exts[0];
  words({0x8f828010});  // 0x20 - 0x8010 = -0x7ff0
  std::vector<reloc> r = {rel(0, R_SN_SDATA, R_GPREL)};
  ASSERT_EQ(run(r, 0, 0), -1) << err;
  // Output address 0x10000050, minus gp: -0x7fb0.
  EXPECT_EQ(word(0), 0x8f828050u);
}

TEST_F(RelocTest, LiteralThroughTheMergedPool) {
  // The object's .lit8 at 0x100 (gp 0x8100); its second literal went to
  // offset 0x18 of the merged pool at 0x10000010, gp 0x10008000.
  ah.gp_value = 0x8100;
  hdr[S_LIT8].s_vaddr = 0x100;
  hdr[S_LIT8].s_size = 16;
  unsigned char map[16] = {};
  plat::pb32(map + 8, 0x18);
  o.contents[C_LIT8] = map;
  l8_base = 0x10000010;
  gp_value = 0x10008000;
  externals({{"_gp", 0, scAbs}});
  p_gp = exts[0];
  words({0xc7808008, 0xc7808006});  // gp offsets -0x7ff8 (literal at 8), -0x7ffa (unaligned)
  std::vector<reloc> r = {rel(0, R_SN_LIT8, R_LITERAL)};
  ASSERT_EQ(run(r, 0, 0), -1) << err;
  EXPECT_EQ(word(0), 0xc7808028u);  // 0x10000028 - 0x10008000 = -0x7fd8
  std::vector<reloc> bad = {rel(4, R_SN_LIT8, R_LITERAL)};
  EXPECT_EQ(run(bad, 0, 0), 1);
  EXPECT_NE(err.find("bad LITERAL relocation entry (offset at 4)\n"), std::string::npos) << err;
}

TEST_F(RelocTest, MalformedEntriesEndTheLink) {
  struct Case {
    const char *what;
    std::vector<reloc> r;
    int shared;
    const char *msg;
  } cases[] = {
      {"last REFHI", {rel(0, R_SN_TEXT, R_REFHI)}, 0, "missing REFLO relocation entry\n"},
      {"REFHI then not REFLO", {rel(0, R_SN_TEXT, R_REFHI), rel(4, R_SN_TEXT, R_REFWORD)}, 0,
       "missing REFLO relocation entry for REFHI entry\n"},
      {"pair of two sections", {rel(0, R_SN_TEXT, R_REFHI), rel(4, R_SN_DATA, R_REFLO)}, 0,
       "bad REFLO relocation entry for REFHI entry\n"},
      {"REFLO past the end", {rel(0, R_SN_TEXT, R_REFHI), rel(8, R_SN_TEXT, R_REFLO)}, 0,
       "bad REFLO relocation entry (r_vaddr) for REFHI entry\n"},
      {"word reaching past the end", {rel(6, R_SN_TEXT, R_REFHALF), rel(6, R_SN_TEXT, R_REFWORD)}, 0,
       "bad relocation entry (r_vaddr)\n"},
      {"offset equal to the size", {rel(8, R_SN_TEXT, R_REFWORD)}, 0, "bad relocation entry (r_vaddr)\n"},
      {"shared link too", {rel(8, R_SN_TEXT, R_REFWORD)}, 2, "bad relocation entry (r_vaddr)\n"},
      {"below the section", {rel(uint32_t(-4), R_SN_TEXT, R_REFWORD)}, 0, "bad relocation entry (r_vaddr)\n"},
      {"unaligned", {rel(2, R_SN_TEXT, R_REFWORD)}, 0, "bad relocation entry (r_vaddr unaligned)\n"},
      {"type 8", {rel(0, R_SN_TEXT, 8)}, 0, "bad relocation entry (r_type)"},
      {"type 15", {rel(0, R_SN_TEXT, 15)}, 0, "bad relocation entry (r_type)"},
      {"word against .lit8", {rel(0, R_SN_LIT8, R_REFWORD)}, 0, "bad relocation entry (r_type)"},
      {"local branch and link", {rel(0, R_SN_TEXT, R_PCREL16)}, 0, "bad relocation entry (r_type)"},
      {"section 13", {rel(0, 13, R_REFWORD)}, 0, "bad relocation entry (0x0)\n"},
      {"external index", {rel(0, 1, R_REFWORD, 1)}, 0, "bad relocation entry (r_symndx [index])\n"},
      {"external literal", {rel(0, 0, R_LITERAL, 1)}, 0, "bad LITERAL relocation entry (r_extern != 0)\n"},
      {"literal against data", {rel(0, R_SN_DATA, R_LITERAL)}, 0, "bad LITERAL relocation entry (r_symndx)\n"},
  };
  for (Case &c : cases) {
    fresh();
    sharable = c.shared;
    targetsex = 0;
    cur_obj = &o;
    externals({{"x", 0, scData}});
    words({0x3c010000, 0x24210000});
    EXPECT_EQ(run(c.r, 0, 0x400000), 1) << c.what;
    EXPECT_NE(err.find(c.msg), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find("Object file format error in: a.o: "), std::string::npos) << c.what;
  }
}

TEST_F(RelocTest, BranchAndLinkReachesSixteenBitsOfWordsEachWay) {
  // bal at 0x400000 to f: the offset counts from the delay slot, and the
  // reach is the conversion's, one word short of the field's at the back.
  struct Case {
    int32_t offset;
    uint32_t field;
    bool fits;
  } cases[] = {{131068, 0x7fff, true}, {-131068, 0x8001, true}, {131072, 0x8000, false},
               {-131072, 0x8000, false}, {-8, 0xfffe, true}};
  for (const Case &c : cases) {
    fresh();
    cur_obj = &o;
    externals({{"f", 0x400004 + c.offset, scText}});
    words({0x04110000});
    std::vector<reloc> r = {rel(0, 0, R_PCREL16, 1)};
    int st = run(r, 0, 0x400000);
    EXPECT_EQ(st, -1) << c.offset << ": " << err;
    EXPECT_EQ(word(0), 0x04110000u | c.field) << c.offset;
    EXPECT_EQ(err.find("offset didn't fit in branch after position independent code-- please recompile with "
                       "-nobal\n") != std::string::npos,
              !c.fits)
        << c.offset << ": " << err;
  }
}

TEST_F(RelocTest, LittleEndianTarget) {
  targetsex = 1;
  t_base = 0x400000;
  text = {0x34, 0x12, 0x01, 0x3c, 0x00, 0x80, 0x21, 0x24};  // lui 0x1234 / addiu 0x8000
  hdr[S_TEXT].s_size = 8;
  std::vector<reloc> r = {rel(0, R_SN_TEXT, R_REFHI), rel(4, R_SN_TEXT, R_REFLO)};
  ASSERT_EQ(run(r, 0, 0x400000), -1) << err;
  EXPECT_EQ(plat::ul32(&text[0]), 0x3c011274u);  // 0x12338000 + 0x400000 = 0x12738000
  EXPECT_EQ(plat::ul32(&text[4]), 0x24218000u);
}

TEST_F(RelocTest, JumpOptimisationMakesEntriesLocal) {
  jmpoptflag = 1;
  externals({{"f", 0x400200, scText}, {"k", 5, scAbs}, {"u", 0, scUndefined}});
  words({0x0c000000, 0x0c000000, 0x0c000000});
  std::vector<reloc> r = {rel(0, 0, R_JMPADDR, 1), rel(4, 1, R_JMPADDR, 1), rel(8, 2, R_JMPADDR, 1)};
  ASSERT_EQ(run(r, 0, 0x400000), -1) << err;
  EXPECT_EQ(r[0].r_extern, 0u);
  EXPECT_EQ(r[0].r_symndx, uint32_t(R_SN_TEXT));
  EXPECT_EQ(r[1].r_extern, 1u);
  EXPECT_EQ(r[1].r_type, uint32_t(R_ABS));
  EXPECT_EQ(r[2].r_extern, 1u);
  EXPECT_EQ(r[2].r_type, uint32_t(R_JMPADDR));
}

}  // namespace
