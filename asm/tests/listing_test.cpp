// The listing: its number and character formats, and the relocation table,
// text, data, symbol table and layout of a small object against a golden
// written from the listing's formats.
#include <gtest/gtest.h>

#include "bbinst.h"
#include "blocks.h"
#include "emit.h"
#include "globals.h"
#include "listing.h"
#include "objwriter.h"
#include "opcodes.h"
#include "platform/symtab.h"
#include "reloc.h"
#include "state.h"
#include "stglue.h"
#include "symbols.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The writers append to the string, so it is cleared between cases. A zero with blank fill comes
// out entirely blank, without even a final 0.
TEST(Listing, Formats) {
  std::string s;
  wrhex(s, 0, 8, ' ');
  EXPECT_EQ(s, "        ");
  s.clear();
  wrhex(s, 26, 6, '0');
  EXPECT_EQ(s, "00001a");
  s.clear();
  // Asking for width 12 still yields eight characters: the field does not grow past the digits of
  // a 32-bit value.
  wrhex(s, 0x123456789u & 0xffffffffu, 12, '0');
  EXPECT_EQ(s, "23456789");
  s.clear();
  writename(s, nullptr, 5);
  writename(s, "ab", 3);
  EXPECT_EQ(s, "     ab ");
  s.clear();
  for (int b : std::initializer_list<int>{'A', 1, 127, 0x80 + 'A', 0x81, 0xff}) wrchar(s, uint8_t(b));
  EXPECT_EQ(s, " A^A^~\\A~A~^");
  EXPECT_EQ(segment_listing_name(11), "extern  ");
}

// Builds one instruction and one relocated data word by hand, writes the object, then compares the
// second part of the listing exactly, column spacing included.
TEST(Listing, SmallObject) {
  reset_assembler();
  reorderflag = false;
  st_cuinit();
  st_asinit("unit.s", 0);
  ASSERT_TRUE(prepare_gp_table());
  std::snprintf(outname, sizeof outname, "lst.o");
  init_inst_heap();
  emitalu3(maddu, 2, 3, 4);
  traverse_bb();
  const int32_t val = entersym(5, "val");
  defineasym(5, 2);
  definealabel(2, 4);
  append_rld(0, val, 2, kDataRld);
  // The word goes in as 0x41424344 but is listed as 41424354: the data relocation against val adds
  // its final address, 0x10, and 0x44 + 0x10 = 0x54, so the last letter shown is T, not D.
  byte_at_a_time(2, 0x41424344, 0, 4);
  seg_ic[2] = 4;
  // Must precede the listing, which shows final addresses: the single addu is padded with nops to
  // 16 bytes, and .data therefore starts at 0x10.
  wrcoffobj();
  ASSERT_EQ(sym(val).st_index, 1);
  // Capture starts only now, so anything printed while writing the object stays out of the
  // comparison.
  CaptureStdout();
  listing_second_part();
  const std::string got = GetCapturedStdout();
  const std::string want =
      "* * * * * * * Relocation Table * * * * * * *\n"
      "Symbol Name                  address  seg     reloc\n"
      "val                         00000010 .data   datarld\n"
      "\n"
      "* * * * * disassembly of text * * * * *\n"
      "       0:\t00641021\taddu\t$2,$3,$4\n"
      "       4:\t00000000\tnop\n"
      "       8:\t00000000\tnop\n"
      "       c:\t00000000\tnop\n"
      "\n"
      "* * * * * disassembly of .data * * * * *\n"
      "000010 41424354 00000000 00000000 00000000  A B C T^@^@^@^@^@^@^@^@^@^@^@^@\n"
      "\n"
      "* * * * * * * * * * * * * Symbol Table * * * * * * * * * * * * *\n"
      "--- N A M E ----      sym   ext   def   seg  sym#   idn  rel#  abs# value  leng\n"
      "val                    d  false  true.data      1     5     0     1    10     0\n"
      "\n"
      ".text    base = 0x00000000;          size  =      16\n"
      ".sdata   base = 0x00000020;          size  =       0\n"
      ".data    base = 0x00000010;          size  =      16\n"
      ".sbss    base = 0x00000020;          size  =       0\n"
      ".bss     base = 0x00000020;          size  =       0\n"
      ".lit4    base = 0x00000020;          size  =       0\n"
      ".lit8    base = 0x00000020;          size  =       0\n"
      ".xdata   base = 0x00000000;          size  =       0\n"
      ".pdata   base = 0x00000000;          size  =       0\n"
      ".rdata   base = 0x00000010;          size  =       0\n"
      "gp addr   = 0x00008010\n"
      "\n";
  EXPECT_EQ(got, want);
}

// Here the capture surrounds wrcoffobj itself: with an empty unit and no listing requested after
// the reset, writing the object must print nothing to stdout.
TEST(Listing, NothingWithoutTheOption) {
  reset_assembler();
  st_cuinit();
  st_asinit("unit.s", 0);
  std::snprintf(outname, sizeof outname, "quiet.o");
  init_inst_heap();
  traverse_bb();
  CaptureStdout();
  wrcoffobj();
  EXPECT_EQ(GetCapturedStdout(), "");
}

}  // namespace
