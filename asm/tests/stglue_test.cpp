// Symbolic-table construction: first-pass procedures entered in address
// order with their end symbols, the procedure directives and their fatal
// misuses, line records, and weak aliases.
#include <gtest/gtest.h>

#include "globals.h"
#include "objwriter.h"
#include "platform/symtab.h"
#include "reloc.h"
#include "state.h"
#include "stglue.h"
#include "symbols.h"
#include "writeback.h"

namespace {

void start() {
  reset_assembler();
  st_cuinit();
  st_asinit("p.s", 0);
  ASSERT_NE(asidn, -1);
}

int32_t text_symbol(int32_t n, const char *name, char kind, int32_t value, bool frame) {
  const int32_t r = entersym(n, name);
  Symbol &s = sym(r);
  s.kind = kind;
  s.seg = 0;
  s.defined = true;
  s.value = value;
  s.has_frame = frame;
  s.frame_size = 24;
  s.frame_reg = 29;
  s.return_reg = 31;
  return r;
}

TEST(SymbolicTables, FirstPassProceduresInAddressOrder) {
  start();
  text_symbol(3, "h", 'T', 64, true);
  text_symbol(1, "f", 'T', 0, true);
  text_symbol(2, "g", 't', 32, true);
  reserve_segment(0, 96);
  seg_ic[0] = 96;
  std::snprintf(outname, sizeof outname, "procs.o");
  wrcoffobj();
  CFDR *f = st_pcfd_ifd(asifd);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->pd.size(), 3u);
  EXPECT_EQ(f->pd[0].adr, 0u);
  EXPECT_EQ(f->pd[1].adr, 32u);
  EXPECT_EQ(f->pd[2].adr, 64u);
  EXPECT_EQ(f->pd[0].frameoffset, 24);
  EXPECT_EQ(f->pd[1].pcreg, 31);
  // Procedure symbols (type 6 global, 14 static) and the end symbols (type 8)
  // of the procedures closed by the next one.
  std::vector<std::pair<uint32_t, int32_t>> seen;
  for (const SYMR &s : f->sym)
    if (s.st == 6 || s.st == 14 || s.st == 8) seen.push_back({s.st, s.value});
  // The last end symbol closes the file entry.
  const std::vector<std::pair<uint32_t, int32_t>> want = {{6, 0}, {8, 32}, {14, 32}, {8, 64}, {6, 64}, {8, 0}};
  EXPECT_EQ(seen, want);
}

TEST(SymbolicTables, LineRecordsOncePerAddress) {
  start();
  text_symbol(1, "f", 'T', 0, false);
  emit_symbols();
  const long before = long(st_pcfd_ifd(asifd)->line.size());
  st_pseudo(5, asidn, 0, 10, 0, 0);
  st_pseudo(5, asidn, 0, 11, 0, 0);
  st_pseudo(5, asidn, 4, 12, 0, 0);
  EXPECT_EQ(long(st_pcfd_ifd(asifd)->line.size()) - before, 2);
}

TEST(SymbolicTablesDeath, DirectiveMisuse) {
  EXPECT_EXIT(
      {
        start();
        st_pseudo(7, 0x80000000, -4, 0, 0, 0);
      },
      ::testing::ExitedWithCode(1), "can't set .mask before encountering .ent");
  EXPECT_EXIT(
      {
        start();
        text_symbol(1, "f", 'T', 0, false);
        emit_symbols();
        st_pseudo(9, 0, 24, 30, 31, 0);
        st_pseudo(9, 0, 32, 30, 31, 0);
      },
      ::testing::ExitedWithCode(1), "only one .frame allowed per .ent");
}

TEST(SymbolicTables, WeakAliases) {
  start();
  const int32_t strong = idn_for_undef("strong");
  const int32_t weak = idn_for_undef("weak");
  DNR *ds = st_pdn_idn(strong);
  EXTR *s = st_pext_iext(ds->index);
  s->asym.sc = 2;
  s->asym.st = 1;
  s->asym.value = 0x40;
  st_fixweakext(weak, strong);
  EXTR *w = st_pext_iext(st_pdn_idn(weak)->index);
  EXPECT_EQ(w->weakext, 1u);
  EXPECT_EQ(w->asym.value, 0x40);
  EXPECT_EQ(w->asym.sc, 2u);
}

TEST(SymbolicTablesDeath, AliasOfAnUndefinedSymbol) {
  EXPECT_EXIT(
      {
        start();
        const int32_t strong = idn_for_undef("strong");
        const int32_t weak = idn_for_undef("weak");
        st_pext_iext(st_pdn_idn(strong)->index)->asym.sc = 0;
        st_fixweakext(weak, strong);
      },
      ::testing::ExitedWithCode(1), "weak is alias to an undefined symbol strong");
}

}  // namespace
