// Symbolic-table construction: first-pass procedures entered in address
// order with their end symbols, the procedure directives and their fatal
// misuses, line records, and weak aliases.
#include <gtest/gtest.h>

#include <cstdio>

#include "diag.h"
#include "globals.h"
#include "libobj/obj.h"
#include "libobj/symnav.h"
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

// The object opened as a reader sees it.
struct Opened {
  obj o{};
  bool ok;
  explicit Opened(const char *p) { ok = obj_open(&o, p) != nullptr; }
  ~Opened() {
    if (ok) obj_close(&o);
  }
};

TEST(SymbolicTables, FirstPassProceduresInAddressOrder) {
  start();
  text_symbol(3, "h", 'T', 64, true);
  text_symbol(1, "f", 'T', 0, true);
  text_symbol(2, "g", 't', 32, true);
  reserve_segment(0, 96);
  seg_ic[0] = 96;
  std::snprintf(outname, sizeof outname, "procs.o");
  std::remove("procs.o");
  wrcoffobj();
  ASSERT_EQ(severity, kNoSeverity);

  // Read back from the object written, through the library's navigation.
  Opened r("procs.o");
  ASSERT_TRUE(r.ok);
  obj *o = &r.o;
  EXPECT_STREQ(file_name(o, 0), "p.s");
  EXPECT_EQ(file_name(o, 1), nullptr);  // one file only
  // Procedures in address order: f (global), g (static), h (global).
  const struct {
    const char *name;
    long address;
    int type;
  } procs[] = {{"f", 0, 6}, {"g", 32, 14}, {"h", 64, 6}};
  for (long ipd = 0; ipd < 3; ++ipd) {
    SCOPED_TRACE(procs[ipd].name);
    EXPECT_EQ(procedure_address(o, ipd), procs[ipd].address);
    EXPECT_EQ(procedure_to_file(o, ipd), 0);
    const long s = procedure_symbol(o, ipd);
    EXPECT_STREQ(symbol_name(o, s), procs[ipd].name);
    EXPECT_EQ(symbol_type(o, s), procs[ipd].type);
    EXPECT_EQ(symbol_class(o, s), 1);  // text
    EXPECT_EQ(symbol_value(o, s), procs[ipd].address);
    EXPECT_EQ(address_to_procedure(o, uint32_t(procs[ipd].address + 8)), ipd);
    const unsigned char *pp = procedure_ppd(o, ipd);
    ASSERT_NE(pp, nullptr);
    PDR p{};
    p.read(pp, obj_codec(o));
    EXPECT_EQ(p.frameoffset, 24);
    EXPECT_EQ(p.framereg, 29);
    EXPECT_EQ(p.pcreg, 31);
  }
  EXPECT_EQ(procedure_address(o, 3), -1);
  // Local symbols: the file, then each procedure with the end symbol the
  // next one closes it with at its own address, and the file's end.
  const struct {
    int type;
    long value;
  } locals[] = {{11, 0}, {6, 0}, {8, 32}, {14, 32}, {8, 64}, {6, 64}, {8, 0}};
  ASSERT_EQ(file_symbol_count(o, 0), 7);
  const long first = file_symbol(o, 0);
  for (long k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(symbol_type(o, first + k), locals[k].type);
    EXPECT_EQ(symbol_value(o, first + k), locals[k].value);
    EXPECT_EQ(symbol_to_file(o, first + k), 0);
  }
  EXPECT_STREQ(symbol_name(o, first), "p.s");
  // Only the global procedures are externals; a search for one finds its
  // procedure symbol.
  EXPECT_STREQ(symbol_name(o, o->o_extern_base), "f");
  EXPECT_STREQ(symbol_name(o, o->o_extern_base + 1), "h");
  EXPECT_EQ(symbol_name(o, o->o_extern_base + 2), nullptr);
  EXPECT_EQ(search_externals(o, "f", 1), first + 1);
  EXPECT_EQ(search_externals(o, "h", 1), first + 5);
  EXPECT_EQ(search_externals(o, "g", 1), -1);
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
