// The layout on its own (sizes, commons, runtime tables, ROM, the gp value,
// the overlap check, section addresses per output kind) with values worked
// out by hand, and whole links of cross-compiled objects for the symbol
// values and the undefined-symbol report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "diag.h"
#include "fdmerge.h"
#include "globals.h"
#include "gptables.h"
#include "layout.h"
#include "merge.h"
#include "output.h"
#include "p1util.h"
#include "tables.h"
#include "tt.h"
#include "coffhdr.h"

namespace {

struct Headers;
Headers written_headers(int order);

// A link's state before its layout: static, big-endian, the merged gp tables set up.
void start() {
  fresh();
  sharable = 0;
  targetsex = 0;
  init_merge_gpt();
}

// A layout of a link without inputs: the sizes and symbols the test set.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { reset_globals(); }
  std::string run_layout() {
    ::testing::internal::CaptureStderr();
    layout();
    return ::testing::internal::GetCapturedStderr();
  }
  MEXTR *undefined(const char *name) { return senter_mext(name); }
  MEXTR *common(const char *name, int32_t size) {
    MEXTR *m = senter_mext(name);
    m->ext.asym.sc = scCommon;
    m->ext.asym.value = size;
    m->first_value = size;
    return m;
  }
};

TEST_F(Layout, PdataGrowsToAnOddEntryCountWithRoomForTheEnds) {
  struct {
    int32_t size, entries, bytes;
  } rows[] = {{100, 7, 144}, {120, 9, 192}, {20, 3, 64}};
  for (const auto &r : rows) {
    start();
    MEXTR *fp = undefined("_fpdata_size");
    seg_size[1] = r.size;
    run_layout();
    EXPECT_EQ(seg_size[1], r.bytes) << r.size;
    EXPECT_EQ(fp->ext.asym.value, r.entries) << r.size;
    EXPECT_EQ(int(fp->ext.asym.sc), scAbs);
  }
}

TEST_F(Layout, ProcedureTableTakesFortyBytesAnEntryAndItsStringsFollow) {
  for (int cpd : {1, 2}) {
    int k = allo_mfd();
    xmfd(k)->fdr.cpd = int16_t(cpd);
  }
  MEXTR *table = undefined("_procedure_table");
  MEXTR *size = undefined("_procedure_table_size");
  MEXTR *strings = undefined("_procedure_string_table");
  MEXTR *proc = undefined("p1");
  proc->ext.asym.st = stProc;
  proc->ext.asym.sc = scText;
  d_size = 32;
  run_layout();
  EXPECT_EQ(irpdMax, 5);  // 3 procedures + 2, already odd
  EXPECT_EQ(size->ext.asym.value, 5);
  // "static procedure (no name)" and "p1" with their NULs: 27 + 3 bytes.
  EXPECT_EQ(irpssMax, 30);
  EXPECT_EQ(proc->rpd_iss, 27);
  // .data: 32 bytes of input, 208 of table, 32 of strings.
  EXPECT_EQ(d_size, 32 + 208 + 32);
  EXPECT_EQ(uint32_t(table->ext.asym.value), d_base + 32);
  EXPECT_EQ(uint32_t(strings->ext.asym.value), d_base + 32 + 208);
  EXPECT_EQ(d_base, 0x10000000u);
}

TEST_F(Layout, CommonsAlignBySizeAndGoToBssUnderG0) {
  Gflag = 0;
  MEXTR *c6 = common("c6", 6), *c8 = common("c8", 8), *c1 = common("c1", 1);
  b_size = 16;  // the inputs' own bss comes first
  run_layout();
  // 16: c6 (aligned to 4) 16..22; c8 (to 8) 24..32; c1 (to 1) 32; 33 -> 48.
  EXPECT_EQ(b_size, 48);
  EXPECT_EQ(sb_size, 0);
  EXPECT_EQ(uint32_t(c6->ext.asym.value), b_base + 16);
  EXPECT_EQ(uint32_t(c8->ext.asym.value), b_base + 24);
  EXPECT_EQ(uint32_t(c1->ext.asym.value), b_base + 32);
  for (MEXTR *m : {c6, c8, c1}) EXPECT_EQ(int(m->ext.asym.sc), scBss);
  EXPECT_EQ(c8->common_size, 8);
  EXPECT_EQ(c_size, 15);
}

// Common sizes come from the objects: together they may pass 2^31, and
// wrap as the target's addresses do.
TEST_F(Layout, CommonSizesPastTwoGigabytesWrap) {
  Gflag = 0;
  MEXTR *a = common("a", 0x60000000), *b = common("b", 0x60000000), *c = common("c", 0x40000008);
  ::testing::internal::CaptureStderr();
  exit_status([&] { layout(); });  // the wrapped bss may collide later
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(uint32_t(a->ext.asym.value), b_base);
  EXPECT_EQ(uint32_t(b->ext.asym.value), b_base + 0x60000000u);
  EXPECT_EQ(uint32_t(c->ext.asym.value), b_base + 0xc0000000u);
  EXPECT_EQ(uint32_t(c_size), 0x8u);
  EXPECT_EQ(uint32_t(b_size), 0x10u);
}

TEST_F(Layout, SmallCommonsGoToSbssWithTheirOwnAlignment) {
  MEXTR *c6 = common("c6", 6), *c2 = common("c2", 2), *big = common("big", 100);
  run_layout();
  // -G 8: c6 at 0, c2 at 6 (aligned to 2); 8 -> 16.  big in .bss at 0.
  EXPECT_EQ(sb_size, 16);
  EXPECT_EQ(b_size, 112);
  EXPECT_EQ(uint32_t(c6->ext.asym.value), sb_base);
  EXPECT_EQ(uint32_t(c2->ext.asym.value), sb_base + 6);
  EXPECT_EQ(int(c2->ext.asym.sc), scSBss);
  EXPECT_EQ(uint32_t(big->ext.asym.value), b_base);
  EXPECT_EQ(b_base, sb_base + 16);
}

TEST_F(Layout, ZeroSizeCommonIsDefinedWithAWarning) {
  common("nothing", 0);
  std::string err = run_layout();
  EXPECT_NE(err.find("Warning: defining zero size common symbol: nothing\n"), std::string::npos);
  EXPECT_EQ(errors, 0);
}

TEST_F(Layout, RomTableEndsRdataAndTheDataMovesToRam) {
  rom_flag = 1;
  outmagic = 0x107;
  Dflag = 1;
  d_base = 0x80000000;
  rd_size = 32;
  d_size = 16;
  b_size = 32;
  MEXTR *table = undefined("data_init_table");
  std::string err = run_layout();
  EXPECT_EQ(err, "");
  EXPECT_EQ(rd_size, 32 + 48);
  EXPECT_EQ(rom_table_size, 48);
  EXPECT_EQ(d_base, 0x80000000u);
  // The text at 0x10000000 is empty: .rdata follows at once and .data
  // (the image in ROM) after it; rom_base now holds that ROM address.
  EXPECT_EQ(rd_base, 0x10000000u);
  EXPECT_EQ(rom_base, 0x10000000u + 80);
  EXPECT_EQ(uint32_t(table->ext.asym.value), rd_base + 32);
  EXPECT_EQ(int(table->ext.asym.sc), scRData);
  // The bss lives in RAM after the copied data.
  EXPECT_EQ(sb_base, 0x80000000u + 16);
  EXPECT_EQ(b_base, 0x80000000u + 16);
  // gp: RAM address + data size + 0x7ff0.
  EXPECT_EQ(gp_value, 0x80000000u + 16 + 0x7ff0);
  // Words 0-4 of the table: data bytes, ROM image, RAM address, -(bss), bss start.
  const unsigned char *w = p_rom_table_buf;
  EXPECT_EQ(plat::ub32(w), 16u);
  EXPECT_EQ(plat::ub32(w + 4), 0x10000000u + 80);
  EXPECT_EQ(plat::ub32(w + 8), 0x80000000u);
  EXPECT_EQ(plat::ub32(w + 12), uint32_t(-32));
  EXPECT_EQ(plat::ub32(w + 16), 0x80000000u + 16);
}

TEST_F(Layout, RomWithoutTheTableOrTheRamAddressIsDropped) {
  rom_flag = 1;
  outmagic = 0x107;
  std::string err = run_layout();
  EXPECT_EQ(err, "telmar:\nError: DATA_INIT_TABLE never declared with ROMable option on\n");
  EXPECT_EQ(rom_flag, 0);
  start();
  rom_flag = 1;
  outmagic = 0x107;
  undefined("data_init_table");
  err = run_layout();
  EXPECT_NE(err.find("Ram address missing for ROMable code\n"), std::string::npos);
  EXPECT_EQ(rom_flag, 0);
}

TEST_F(Layout, EndGetsTheEndOfBssAndEtextTheEndOfText) {
  MEXTR *end = undefined("_end"), *etext = undefined("_etext"), *edata = undefined("_edata");
  t_size = 0x40;
  i_size = 0x10;
  d_size = 0x20;
  b_size = 0x30;
  run_layout();
  EXPECT_EQ(uint32_t(end->ext.asym.value), b_base + 0x30);
  EXPECT_EQ(uint32_t(etext->ext.asym.value), t_base + 0x50);
  EXPECT_EQ(uint32_t(edata->ext.asym.value), d_base + 0x20);
  EXPECT_EQ(relocatable, 0);
}

TEST_F(Layout, UserDefinitionOfALoaderSymbolStays) {
  MEXTR *m = senter_mext("_etext");
  m->ext.asym.sc = scData;
  m->ext.asym.value = 4;
  std::string err = run_layout();
  EXPECT_NE(err.find("User attempt to define loader-defined symbol: _etext\n"), std::string::npos);
  EXPECT_EQ(int(m->ext.asym.sc), scData);
  EXPECT_EQ(uint32_t(m->ext.asym.value), d_base + 4);
}

TEST_F(Layout, AnsiModeLeavesTheShortNamesUndefined) {
  ansi_mode = 1;
  MEXTR *etext = undefined("etext");
  undefined("edata");
  undefined("end");
  std::string err = run_layout();
  EXPECT_EQ(relocatable, 1);
  EXPECT_EQ(int(etext->ext.asym.sc), scUndefined);
  EXPECT_NE(err.find("Error: Undefined:\netext\nedata\nend\n"), std::string::npos);
  start();
  ansi_mode = 1;
  fansi = 1;
  etext = undefined("etext");
  run_layout();
  EXPECT_EQ(relocatable, 0);
  EXPECT_EQ(int(etext->ext.asym.sc), scText);
}

// A weak reference nothing defines is 0 and no fault (as GNU ld has it);
// a strong one after it keeps the heading and the error.
TEST_F(Layout, StrongUndefinedAfterAWeakOneIsStillAnError) {
  MEXTR *wk = undefined("wk");
  wk->ext.weakext = 1;
  wk->ext.asym.value = 0x1234;
  undefined("foo");
  std::string err = run_layout();
  EXPECT_EQ(err, "telmar:\nError: Undefined:\nfoo\n");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(num_undefs, 1);
  EXPECT_EQ(relocatable, 1);
  EXPECT_EQ(wk->ext.asym.value, 0);
}

TEST_F(Layout, StaticInitGetsACallOfTheProcedure) {
  MEXTR *p = senter_mext("initp");
  p->ext.asym.sc = scText;
  p->ext.asym.st = stProc;
  p->ext.asym.value = 0x20;
  t_size = 0x40;
  i_size = 0x10;
  init_proc_name = "initp";
  run_layout();
  EXPECT_EQ(init_size, 64);
  EXPECT_EQ(i_size, 0x50);
  MEXTR *istart = slookup_mext("__istart");
  ASSERT_TRUE(istart);
  EXPECT_EQ(uint32_t(istart->ext.asym.value), i_base + 0x10);
  ASSERT_TRUE(pinitraw);
  const uint32_t target = t_base + 0x20;
  EXPECT_EQ(plat::ub32(pinitraw + 8), 0x3c190000u | (target >> 16));
  EXPECT_EQ(plat::ub32(pinitraw + 12), 0x37390000u | (target & 0xffff));
  EXPECT_EQ(plat::ub32(pinitraw + 16), 0x0320f809u);
  EXPECT_EQ(plat::ub32(pinitraw + 32), 0x03e00008u);
}

TEST_F(Layout, NonTextInitProcedureReservesNothing) {
  MEXTR *p = senter_mext("datap");
  p->ext.asym.sc = scData;
  init_proc_name = "datap";
  std::string err = run_layout();
  EXPECT_NE(err.find("datap is non-text for init/fini routine\n"), std::string::npos);
  EXPECT_EQ(init_size, 0);
  EXPECT_EQ(i_size, 0);
}

TEST_F(Layout, BadStorageClassEndsTheLink) {
  MEXTR *m = senter_mext("odd");
  m->ext.asym.sc = 9;
  std::string err;
  ::testing::internal::CaptureStderr();
  int st = exit_status([] { layout(); });
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(st, 1);
  EXPECT_NE(err.find("bad sc in merged external symbol in layout()\n"), std::string::npos);
}

// ---- the header writer, read back from its buffer ----

struct Headers {
  filehdr fh;
  aouthdr ah;
  std::vector<scnhdr> scn;
};

Headers written_headers(int order) {
  Headers h;
  const plat::Codec &c = plat::codec(order);
  const unsigned char *d = hdr_outbuf->data;
  h.fh.read(d, c);
  h.ah.read(d + FILHSZ, c);
  for (int k = 0; k < h.fh.f_nscns; ++k) {
    h.scn.emplace_back();
    h.scn.back().read(d + FILHSZ + AOUTHSZ + SCNHSZ * size_t(k), c);
  }
  return h;
}

TEST_F(Layout, RelocationCountBeyondSixteenBitsTravelsInTheFirstEntry) {
  relocatable = rflag = 1;
  t_size = 16;
  t_nreloc = 70000;
  run_layout();
  Headers h = written_headers(plat::kBig);
  ASSERT_EQ(h.scn.size(), 1u);
  EXPECT_EQ(h.scn[0].s_nreloc, 65535);
  EXPECT_EQ(h.scn[0].s_flags, 0x20000020u);
  EXPECT_EQ(t_nreloc_ovfl, 1);
  // OMAGIC: 128 bytes of headers (76 + 40 rounded to 16), then 16 of text.
  EXPECT_EQ(h.scn[0].s_relptr, 128 + 16);
  ASSERT_TRUE(t_rel_outbuf);
  EXPECT_EQ(t_rel_outbuf->nbytes, 8);
  EXPECT_EQ(plat::ub32(t_rel_outbuf->data), 70001u);
  EXPECT_EQ(plat::ub32(t_rel_outbuf->data + 4), 0u);
  EXPECT_EQ(h.fh.f_flags, 0x8002);
}

TEST_F(Layout, LittleEndianExecutableHeadersAreInTheTargetsOrder) {
  targetsex = 1;
  t_size = 16;
  run_layout();
  Headers h = written_headers(plat::kLittle);
  EXPECT_EQ(h.fh.f_magic, 0x162);
  EXPECT_EQ(h.ah.magic, 0x10b);
  EXPECT_EQ(uint32_t(h.ah.entry), t_base);
}

TEST_F(Layout, EntryPointOutsideTextIsNamed) {
  MEXTR *e = senter_mext("start_here");
  e->ext.asym.sc = scData;
  e->ext.asym.value = 8;
  entrypt = e;
  t_size = 16;
  d_size = 16;
  std::string err = run_layout();
  EXPECT_NE(err.find("Entry point: start_here not in .text section\n"), std::string::npos);
  EXPECT_EQ(uint32_t(written_headers(plat::kBig).ah.entry), d_base + 8);
  EXPECT_EQ(errors, 0);
}

TEST_F(Layout, SharedObjectFlags) {
  sharable = 2;
  // A shared object's placement reads and rewrites the registry.
  registry_file_name = ::testing::TempDir() + "layout_so_locations_" + std::to_string(::getpid());
  t_size = 16;
  run_layout();
  EXPECT_EQ(written_headers(plat::kBig).fh.f_flags, 0x8000 | 7 | 0x2000);
}

TEST(HdrrOffsets, TablesFollowEachOtherAndEmptyOnesGetNoOffset) {
  fresh();
  relocatable = 1;
  HDRR h;
  h.ilineMax = 3;
  h.cbLine = 10;
  h.ipdMax = 2;
  h.issMax = 5;
  h.ifdMax = 1;
  h.iextMax = 4;
  EXPECT_EQ(hdrr_Offsets(h, 1000), 1000 + 12 + 104 + 8 + 72 + 64);
  EXPECT_EQ(h.cbLine, 12);
  EXPECT_EQ(h.cbLineOffset, 1000);
  EXPECT_EQ(h.cbPdOffset, 1012);
  EXPECT_EQ(h.cbSymOffset, 0);
  EXPECT_EQ(h.issMax, 8);
  EXPECT_EQ(h.cbSsOffset, 1116);
  EXPECT_EQ(h.cbFdOffset, 1124);
  EXPECT_EQ(h.cbRfdOffset, 0);
  EXPECT_EQ(h.cbExtOffset, 1196);
  // An executable's compact relocations (24 bytes of header) come first.
  relocatable = 0;
  HDRR e;
  e.iextMax = 1;
  EXPECT_EQ(hdrr_Offsets(e, 1000), 1000 + 24 + 16);
  EXPECT_EQ(e.cbExtOffset, 1024);
  reset_globals();
}

TEST(CheckShlib, EachCollidingPairOfSegmentsIsNamed) {
  fresh();
  outputfile = "prog";
  aouthdr a;
  a.tsize = 0x1000;
  a.dsize = 0x1000;
  a.bsize = 0x100;
  a.text_start = 0x400000;
  a.data_start = 0x10000000;
  a.bss_start = 0x10001000;
  init_check_shlib(a);
  ::testing::internal::CaptureStderr();
  // Text inside the output's text; data right after the output's bss (no
  // collision); an empty bss inside the output's data (none either).
  check_shlib({0x100, 0x100, 0, 0x400800, 0x10001100, 0x10000010, nullptr}, "libone");
  // Its text starting inside libone's text.
  check_shlib({0x100, 0, 0, 0x400880, 0x20000000, 0x20000000, nullptr}, "libtwo");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "telmar:\n"
            "text segment of libone overlaps with text segment of prog\n"
            "text segment of libtwo overlaps with text segment of prog\n"
            "text segment of libtwo overlaps with text segment of libone\n");
  EXPECT_EQ(warnings, 3);
  reset_globals();
}

// ---- section addresses, gp value and overlap ----

TEST_F(Layout, HeaderSizeForFiveSectionsPutsRdataAt0x400120) {
  t_size = 0x80;
  rd_size = 0x10;
  d_size = 0x10;
  b_size = 0x10;
  run_layout();
  EXPECT_EQ(nscns, 5);  // with .comment
  EXPECT_EQ(rd_base, 0x400120u);
  EXPECT_EQ(t_base, 0x400130u);
  EXPECT_EQ(d_base, 0x10000000u);
  EXPECT_EQ(z_tsize, 0x1000u);
  EXPECT_EQ(z_dsize, 0x1000u);
  EXPECT_EQ(gp_value, 0x10000010u + 0x7ff0);  // empty small data: .sbss start
}

TEST_F(Layout, TextOriginIsRoundedToAPage) {
  Tflag = 1;
  rd_base = 0x400100;
  std::string err = run_layout();
  EXPECT_EQ(err, "telmar:\n-T value rounded to: 0x401000\n");
  // Headers of one section (.comment): round(76 + 40, 16) = 128 bytes.
  EXPECT_EQ(rd_base, 0x401000u + 128);
}

TEST_F(Layout, DataOriginIsRoundedAndBIsIgnoredForPagedOutputs) {
  Dflag = 1;
  d_base = 0x10000100;
  Bflag = 1;
  sb_base = 0x20000000;
  d_size = 0x10;
  std::string err = run_layout();
  EXPECT_EQ(err, "telmar:\n-B value ignored for ZMAGIC files\n-D value rounded to: 0x10001000\n");
  EXPECT_EQ(d_base, 0x10001000u);
  EXPECT_EQ(sb_base, 0x10001010u);
}

TEST_F(Layout, OmagicRoundsItsOptionValuesTo16) {
  outmagic = 0x107;
  Tflag = Dflag = Bflag = 1;
  rd_base = 0x20000004;
  d_base = 0x30000008;
  sb_base = 0x4000000c;
  std::string err = run_layout();
  EXPECT_EQ(err,
            "telmar:\n-T value rounded to: 0x20000010\n-D value rounded to: 0x30000010\n"
            "-B value rounded to: 0x40000010\n");
  EXPECT_EQ(t_base, 0x20000010u);
  EXPECT_EQ(rd_base, 0x30000010u);
  EXPECT_EQ(sb_base, 0x40000010u);
}

TEST_F(Layout, XKeepsOneFileDescriptorAndSaysSo) {
  xflag = 1;
  for (int k = 0; k < 3; ++k) xmfd(allo_mfd())->fdr.csym = 4;
  t_size = 16;
  run_layout();
  EXPECT_EQ(written_headers(plat::kBig).fh.f_flags, 0x8007 | 8);
  EXPECT_EQ(out_hdrr.ifdMax, 1);
  EXPECT_EQ(out_hdrr.isymMax, 0);
}

TEST_F(Layout, NmagicPlacesDataAfterFiniOnlyWithNN) {
  for (int nn : {0, 1}) {
    start();
    outmagic = 0x108;
    cont_layout = nn;
    t_size = 0x1234;
    run_layout();
    EXPECT_EQ(rd_base, 0x400000u);
    EXPECT_EQ(d_base, nn ? 0x402000u : 0x10000000u);
    EXPECT_EQ(data_base, d_base);
  }
}

TEST_F(Layout, OmagicWithoutDPutsRdataRightAfterFini) {
  outmagic = 0x107;
  t_size = 0x24;  // .init starts rounded, .rdata does not
  i_size = 0x8;
  f_size = 0x4;
  rd_size = 0x10;
  run_layout();
  EXPECT_EQ(t_base, 0x10000000u);
  EXPECT_EQ(i_base, 0x10000030u);
  EXPECT_EQ(f_base, 0x10000038u);
  EXPECT_EQ(rd_base, 0x10000000u + 0x24 + 0x8 + 0x4);
  EXPECT_EQ(data_base, rd_base);
}

TEST(GpValue, EachRowOfTheTable) {
  struct Row {
    int rom, reloc, l8, sd, dyn, big;
    uint32_t want;
  } rows[] = {
      {1, 0, 8, 0, 0, 0, 0x80000000u + 0x40 + 0x7ff0},  // -ROM: RAM + data size
      {0, 0, 0, 0, 0, 0, 0x10003000u + 0x7ff0},         // no small data, static: .sbss
      {0, 0, 0, 0, 1, 1, 0x10003000u + 0x7ff0},         // no small data, big GOT
      {0, 0, 0, 0, 1, 0, 0x10005000u + 0x7ff0},         // no small data, dynamic: .got
      {0, 0, 8, 0, 1, 1, 0x10005000u + 0x7ff0},         // small data, big GOT, dynamic
      {0, 0, 0, 16, 0, 0, 0x10001000u + 0x7ff0},        // small data: .lit8
      {1, 1, 0, 16, 0, 0, 0x10001000u + 0x7ff0},        // -ROM ignored when relocatable
  };
  for (const Row &r : rows) {
    fresh();
    rom_flag = r.rom;
    relocatable = r.reloc;
    rom_base = 0x80000000;
    d_size = 0x40;
    l8_size = r.l8;
    sd_size = r.sd;
    sharable = r.dyn;
    need_big_got = r.big;
    l8_base = 0x10001000;
    sb_base = 0x10003000;
    got_base = 0x10005000;
    calc_gp_value();
    EXPECT_EQ(gp_value, r.want) << r.rom << r.l8 << r.sd << r.dyn << r.big;
  }
  reset_globals();
}

class Overlap : public Layout {
 protected:
  std::string check() {
    ::testing::internal::CaptureStderr();
    check_overlap(0x120);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(Overlap, CollidingSegmentsAreAnError) {
  outmagic = 0x10b;
  rd_base = 0x10000000;
  t_size = 0x100;
  data_base = 0x10000000;
  d_size = 0x10;
  sb_base = 0x10000010;
  sb_size = 0;
  b_size = 0;
  EXPECT_EQ(check(), "telmar:\nOutput sections overlap, check -T, -D and -B values\n");
  EXPECT_EQ(errors, 1);
}

TEST_F(Overlap, EmptyBssInsideTheTextIsNoCollision) {
  outmagic = 0x10b;
  rd_base = 0x400000;
  t_size = 0x1000;
  data_base = 0x10000000;
  d_size = 0x10;
  sb_base = 0x400800;  // inside the text, but empty
  EXPECT_EQ(check(), "");
  b_size = 4;  // no longer empty
  EXPECT_EQ(check(), "telmar:\nOutput sections overlap, check -T, -D and -B values\n");
}

TEST_F(Overlap, AdjacentSegmentsDoNotCollide) {
  outmagic = 0x107;
  t_base = 0x1000;
  t_size = 0x100;
  data_base = 0x1100;
  d_size = 0x100;
  sb_base = 0x1200;
  b_size = 0x100;
  EXPECT_EQ(check(), "");
  EXPECT_EQ(errors, 0);
}

TEST_F(Overlap, RamAddressInsideASectionIsAnError) {
  rom_flag = 1;
  outmagic = 0x107;
  t_base = 0x1000;
  t_size = 0x100;
  rom_base = 0x1100;  // the end of .text counts
  d_base = 0x2000;
  data_base = 0x2000;
  d_size = 0x10;
  sb_base = 0x1110;
  EXPECT_EQ(check(), "telmar:\nError: RAM data overlaps .text section\n");
  EXPECT_EQ(errors, 1);
}

}  // namespace
