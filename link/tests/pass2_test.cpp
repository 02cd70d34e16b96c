// One object's part of the output (write_obj) on a hand-made object: the
// sections in their buffers rounded to 16 bytes, the relocation entries of
// a relocatable output, the runtime function table; and the gp summary.
#include <cstring>
#include <string>
#include <vector>

#include "output.h"
#include "pass2.h"
#include "platform/endian.h"
#include "symtab2.h"
#include "tables.h"
#include "tt.h"

namespace {

// Hands write_obj an object built from the fixture's own arrays and checks what lands in the
// output buffers. SetUp points every section header at a zeroed entry, so a section that a test
// leaves alone is empty, makes the buffers and sets cur_obj, through which write_obj finds the
// object. TearDown drops the pointers to the arrays before reset_globals runs. The gp summary test
// needs no object, only the global counters.
struct WriteObjTest : ::testing::Test {
  obj_file o{};
  scnhdr hdr[S_NSCN]{};
  scnhdr pdata_hdr{};
  unsigned char text[8] = {0x3c, 0x01, 0x12, 0x34, 0x24, 0x21, 0x80, 0x00};
  unsigned char data[4] = {0xde, 0xad, 0xbe, 0xef};
  unsigned char pd[40] = {};
  reloc rels[2]{};

  void SetUp() override {
    fresh();
    sharable = 0;
    headersex = targetsex = hostsex = 0;
    sflag = 1;  // no symbolic tables here
    for (int k = 0; k < S_NSCN; ++k) o.scn[k] = &hdr[k];
    o.name = const_cast<char *>("a.o");
    hdr[S_TEXT].s_size = 8;
    hdr[S_DATA].s_size = 4;
    o.contents[C_TEXT] = text;
    o.contents[C_DATA] = data;
    for (OUTBUF **b : {&t_outbuf, &d_outbuf, &t_rel_outbuf, &seg_outbuf[0], &seg_outbuf[1]}) mk_outbuf(b, 0);
    cur_obj = &o;
  }
  void TearDown() override {
    for (auto &c : o.contents) c = nullptr;
    cur_obj = nullptr;
    reset_globals();
  }
};

// The second word of an entry packs as symndx << 8 | type << 1 | extern. For the first entry that
// is 0x300 | 4 << 1 | 1 = 0x309; the local one gives 0x300 | 5 << 1 = 0x30a.
TEST_F(WriteObjTest, SectionsRoundedAndRelocationsWritten) {
  relocatable = 1;
  rels[0].r_vaddr = 0x40;
  rels[0].r_symndx = 3;
  rels[0].r_type = R_REFHI;
  rels[0].r_extern = 1;
  rels[1].r_vaddr = 0x44;
  rels[1].r_symndx = R_SN_DATA;
  rels[1].r_type = R_REFLO;
  o.relocs[R_TEXT_I] = rels;
  o.nreloc[R_TEXT_I] = 2;
  write_obj();
  ASSERT_EQ(t_outbuf->nbytes, 16);
  EXPECT_EQ(std::memcmp(t_outbuf->data, text, 8), 0);
  EXPECT_EQ(std::vector<unsigned char>(t_outbuf->data + 8, t_outbuf->data + 16), std::vector<unsigned char>(8, 0));
  EXPECT_EQ(d_outbuf->nbytes, 16);
  // Symbol index 24 bits, 3 reserved, type 4, external 1, big-endian.
  ASSERT_EQ(t_rel_outbuf->nbytes, 16);
  EXPECT_EQ(plat::ub32(t_rel_outbuf->data), 0x40u);
  EXPECT_EQ(plat::ub32(t_rel_outbuf->data + 4), 0x309u);
  EXPECT_EQ(plat::ub32(t_rel_outbuf->data + 8), 0x44u);
  EXPECT_EQ(plat::ub32(t_rel_outbuf->data + 12), 0x30au);
}

// Only the text bypasses its buffer; .data is still written and rounded from 4 bytes to 16.
TEST_F(WriteObjTest, JumpOptimisationWritesTextElsewhere) {
  jmpoptflag = 1;
  write_obj();
  EXPECT_EQ(t_outbuf->nbytes, 0);
  EXPECT_EQ(d_outbuf->nbytes, 16);
}

// Records are 20 bytes with the address first, and are given here in descending order.
TEST_F(WriteObjTest, PdataGoesToTheRuntimeTable) {
  plat::pb32(pd, 0x400100);
  plat::pb32(pd + 20, 0x400000);
  pdata_hdr.s_size = 40;
  o.xscn[1].hdr = &pdata_hdr;
  o.xscn[1].contents = pd;
  start_pdata(100);
  write_obj();
  EXPECT_EQ(seg_outbuf[1]->nbytes, 0);
  // One slot is kept ahead of the object's two records, hence 3.
  EXPECT_EQ(pdata_loc, 3);
  finish_pdata();
  EXPECT_EQ(pdata_loc, 5);
  // finish_pdata leaves the records in ascending order between a first address of 0 and a last of
  // 0xffffffff, so the table ends with five slots, 100 bytes.
  EXPECT_EQ(plat::ub32(&pdata[20]), 0u);
  EXPECT_EQ(plat::ub32(&pdata[40]), 0x400000u);
  EXPECT_EQ(plat::ub32(&pdata[60]), 0x400100u);
  EXPECT_EQ(plat::ub32(&pdata[80]), 0xffffffffu);
}

TEST(GpSummary, PrintedAfterRangeErrorsOnly) {
  fresh();
  // An excess alone prints nothing; gp_range_errors decides.
  total_positive_excess = 7233;
  ::testing::internal::CaptureStdout();
  print_gp_summary();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  gp_range_errors = 1;
  ::testing::internal::CaptureStdout();
  print_gp_summary();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "gp relocation out-of-range for small data or bss by,\n"
            "           7233 in the positive direction,\n"
            "              0 in the negative direction.\n");
  reset_globals();
}

}  // namespace
