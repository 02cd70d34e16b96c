// The object-reading routines and the symbol-table routines in one program:
// both headers in one translation unit, and the tables each layer loads from
// the same object described by the same CHDRR.  Counts come from the
// object's own .mdebug header as mips-linux-gnu-readelf locates it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <type_traits>

#include "platform/ldfcn.h"
#include "testutil.h"
#include "platform/symtab.h"

namespace {

using ldfcn_test::kFx;
using ldfcn_test::run;

// The file offset of the .mdebug section, from readelf.
long mdebug_offset(const std::string &file) {
  static const std::regex re(R"(\.mdebug\s+\S+\s+[0-9a-f]{8}\s+([0-9a-f]+))");
  std::smatch m;
  const std::string out = run("mips-linux-gnu-readelf -SW " + file);
  if (!std::regex_search(out, m, re)) return -1;
  return std::stol(m[1], nullptr, 16);
}

TEST(BothHeaders, OneTableRecordForBothLayers) {
  static_assert(std::is_same_v<decltype(LDFILE::tptr), CHDRR *>);
  static_assert(std::is_same_v<decltype(st_currentpchdr()), CHDRR *>);

  const std::string file = kFx + "/fx1.o";
  LDFILE *h = ldopen(file.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ldreadst(h, -1), LD_SUCCESS);
  const CHDRR *ld = SYMTAB(h);
  ASSERT_NE(ld, nullptr);

  const long md = mdebug_offset(file);
  ASSERT_GT(md, 0);
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, md, SEEK_SET), md);
  ASSERT_EQ(st_readst(fd, 'r', 0, nullptr, -1), 0);
  close(fd);
  const CHDRR *st = st_currentpchdr();
  ASSERT_NE(st, nullptr);

  EXPECT_EQ(st->hdr.magic, ld->hdr.magic);
  EXPECT_EQ(st->hdr.ifdMax, ld->hdr.ifdMax);
  EXPECT_EQ(st->hdr.isymMax, ld->hdr.isymMax);
  EXPECT_EQ(st->hdr.iextMax, ld->hdr.iextMax);
  EXPECT_EQ(st->cfd, ld->hdr.ifdMax);
  EXPECT_EQ(st->cext, ld->hdr.iextMax);
  ASSERT_GT(st->cext, 0);
  // The first external names the same symbol through either layer.
  SYMR y;
  ASSERT_EQ(ldtbread(h, ld->hdr.isymMax, &y), LD_SUCCESS);
  const char *by_ld = ldgetname(h, &y);
  const char *by_st = st_str_extiss(st->pext[0].asym.iss);
  ASSERT_NE(by_ld, nullptr);
  ASSERT_NE(by_st, nullptr);
  EXPECT_STREQ(by_ld, by_st);
  ldaclose(h);
}

}  // namespace
