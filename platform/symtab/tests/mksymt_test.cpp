// mksymt end to end: a description written to a .T reads back through
// st_readbinary with every dense number, name, file and procedure as
// described; the raw header and dense-number table are checked against
// values worked out by hand from the description.
#include <gtest/gtest.h>

#include "platform/symtab.h"
#include "testutil.h"

using namespace st_test;

namespace {

const char kDesc[] = R"(# a table with gaps in its dense numbers
file 2 fx.c lang=1
global 3 counter value=0x10 class=SData
proc 4 main value=0 line=10 frame=32 regmask=0x80000000
param 5 argc value=8
local 6 sum value=-4
block value=8
local 11 inner value=-8
endblock value=16
lines 10 10 11 12 12 30
endproc value=24
proc 7 helper static value=24 line=40
lines 40 41
label 12 again value=28
endproc value=8
static 8 hidden value=4
endfile
file 9 "f y.c"
extern 10 printf proc
global 13 ratio class=Data value=0x20
endfile
extern 15 abort
)";

std::string make(const std::string &desc, const std::string &name, int *status) {
  std::string d = tmp(name + ".txt"), t = tmp(name + ".T");
  spit(d, Bytes(desc.begin(), desc.end()));
  run(std::string(MKSYMT) + " " + d + " " + t + " 2>" + tmp(name + ".err"), status);
  return t;
}

TEST(Mksymt, DescriptionReadsBackAsDescribed) {
  int status;
  std::string t = make(kDesc, "d1", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(st_readbinary(t.c_str(), 'r'), 0);

  EXPECT_EQ(st_ifdmax(), 2);
  EXPECT_EQ(st_iextmax(), 5);
  EXPECT_EQ(st_currentpchdr()->cdn, 16);
  const std::pair<long, const char *> named[] = {
      {2, "fx.c"},   {3, "counter"}, {4, "main"},  {5, "argc"},   {6, "sum"},   {7, "helper"},
      {8, "hidden"}, {9, "f y.c"},   {10, "printf"}, {11, "inner"}, {12, "again"}, {13, "ratio"},
      {15, "abort"},
  };
  for (auto [n, name] : named) {
    ASSERT_NE(st_str_idn(n), st_noname()) << n;
    EXPECT_STREQ(st_str_idn(n), name);
  }
  for (long n : {0L, 1L, 14L, 16L, 99L}) EXPECT_EQ(st_str_idn(n), st_noname()) << n;
  for (long n : {3L, 4L, 10L, 13L, 15L}) EXPECT_EQ(st_fglobal_idn(n), 1) << n;
  for (long n : {2L, 5L, 7L, 8L, 12L}) EXPECT_EQ(st_fglobal_idn(n), 0) << n;

  // Files.
  EXPECT_EQ(st_pcfd_ifd(0)->pfd->lang, 1u);
  EXPECT_EQ(st_pcfd_ifd(0)->pfd->cpd, 2);
  EXPECT_EQ(st_pcfd_ifd(1)->pfd->cpd, 0);

  // main: through its external to its local symbol and descriptor.
  DNR *d = st_pdn_idn(4);
  ASSERT_EQ(d->rfd, kExtIfd);
  EXTR *e = st_pext_iext(d->index);
  EXPECT_EQ(e->ifd, 0);
  EXPECT_EQ(e->asym.st, stProc);
  PDR *p = st_ppd_ifd_isym(0, e->asym.index);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->adr, 0u);
  EXPECT_EQ(p->lnLow, 10);
  EXPECT_EQ(p->lnHigh, 30);
  EXPECT_EQ(p->frameoffset, 32);
  EXPECT_EQ(p->regmask, 0x80000000u);
  CFDR *f = st_pcfd_ifd(0);
  EXPECT_EQ(std::vector<int32_t>(f->pline + p->iline, f->pline + p->iline + 6),
            (std::vector<int32_t>{10, 10, 11, 12, 12, 30}));
  // The procedure symbol's auxiliary entry holds the symbol past its end.
  SYMR *ms = st_psym_ifd_isym(0, e->asym.index);
  long past = st_paux_ifd_iaux(0, ms->index)->value();
  EXPECT_EQ(st_psym_ifd_isym(0, past - 1)->st, stEnd);
  EXPECT_EQ(long(st_psym_ifd_isym(0, past - 1)->index), long(e->asym.index));

  // helper is static: its dense number names the local symbol.
  DNR *h = st_pdn_idn(7);
  EXPECT_EQ(h->rfd, 0);
  PDR *hp = st_ppd_ifd_isym(0, h->index);
  ASSERT_NE(hp, nullptr);
  EXPECT_EQ(hp->adr, 24u);
  EXPECT_EQ(std::vector<int32_t>(f->pline + hp->iline, f->pline + hp->iline + 2), (std::vector<int32_t>{40, 41}));
  EXPECT_EQ(st_psym_ifd_isym(0, h->index)->st, stStaticProc);

  // Variables.
  EXPECT_EQ(st_psym_idn_offset(4, 8), st_psym_ifd_isym(0, st_pdn_idn(5)->index));
  EXPECT_EQ(st_psym_idn_offset(4, -8), st_psym_ifd_isym(0, st_pdn_idn(11)->index));  // in the block
  EXPECT_EQ(st_psym_idn_offset(7, -4), nullptr);
  EXPECT_EQ(st_psym_ifd_isym(0, st_pdn_idn(6)->index)->st, stLocal);
  EXPECT_EQ(st_psym_ifd_isym(0, st_pdn_idn(12)->index)->sc, scText);

  // Externals.
  EXTR *c = st_pext_iext(st_pdn_idn(3)->index);
  EXPECT_EQ(c->asym.sc, scSData);
  EXPECT_EQ(c->asym.value, 0x10);
  EXTR *pf = st_pext_iext(st_pdn_idn(10)->index);
  EXPECT_EQ(pf->asym.st, stProc);
  EXPECT_EQ(pf->asym.sc, scUndefined);
  EXPECT_EQ(pf->ifd, 1);
  EXPECT_EQ(st_pext_iext(st_pdn_idn(15)->index)->ifd, -1);
}

TEST(Mksymt, RawHeaderAndDenseNumbers) {
  int status;
  std::string t = make(kDesc, "d2", &status);
  ASSERT_EQ(status, 0);
  Bytes b = slurp(t);
  ASSERT_GE(b.size(), 96u);
  EXPECT_EQ(plat::ub16(&b[0]), 0x7009);
  EXPECT_EQ(plat::ub32(&b[4]), 8u);    // line entries: 6 + 2
  EXPECT_EQ(plat::ub32(&b[16]), 16u);  // dense numbers 0..15
  EXPECT_EQ(plat::ub32(&b[24]), 2u);   // procedures
  EXPECT_EQ(plat::ub32(&b[72]), 2u);   // files
  EXPECT_EQ(plat::ub32(&b[88]), 5u);   // externals
  // File 0's symbols in order: fx.c, main, argc, sum, block, inner, block
  // end, main end, helper, again, helper end, hidden, file end.
  EXPECT_EQ(plat::ub32(&b[32]), 13u + 2u);  // and f y.c with its end
  uint32_t dn = plat::ub32(&b[20]);
  auto entry = [&](int n) { return std::make_pair(plat::ub32(&b[dn + 8 * n]), plat::ub32(&b[dn + 8 * n + 4])); };
  EXPECT_EQ(entry(2), std::make_pair(0u, 0u));              // fx.c: file 0, symbol 0
  EXPECT_EQ(entry(4), std::make_pair(0x7fffffffu, 1u));     // main: external 1
  EXPECT_EQ(entry(7), std::make_pair(0u, 8u));              // helper: symbol 8
  EXPECT_EQ(entry(8), std::make_pair(0u, 11u));             // hidden
  EXPECT_EQ(entry(11), std::make_pair(0u, 5u));             // inner
  EXPECT_EQ(entry(9), std::make_pair(1u, 0u));              // f y.c
  EXPECT_EQ(entry(15), std::make_pair(0x7fffffffu, 4u));    // abort
  EXPECT_EQ(entry(14).second, 0xfffffu);                    // a gap names nothing
}

TEST(Mksymt, BadDescriptionsFail) {
  const std::pair<const char *, const char *> bad[] = {
      {"frobnicate 1 x\n", "unknown directive"},
      {"file 2 a.c\nlocal 2 x\nendfile\n", "dense number given twice"},
      {"local 3 x\n", "no file is open"},
      {"file 2 a.c\n", "still open"},
      {"file 2 a.c\nproc 3 p\nendfile\n", "end"},
      {"global x y\n", "not a number"},
  };
  int k = 0;
  for (auto [desc, msg] : bad) {
    int status;
    std::string name = "bad" + std::to_string(k++);
    make(desc, name, &status);
    EXPECT_EQ(status, 1) << desc;
    Bytes err = slurp(tmp(name + ".err"));
    EXPECT_NE(std::string(err.begin(), err.end()).find(msg), std::string::npos) << desc;
  }
}

}  // namespace
