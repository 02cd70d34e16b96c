// The code generator's symbol table and the declarations and initialised
// data it writes.  Expected records are worked out by hand from the rules of
// declaration, area, alignment and initial values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_records.h"
#include "emit.h"
#include "globals.h"
#include "report.h"
#include "symbols.h"

namespace {

using Recs = std::vector<Rec>;

// Only these four fields are set, and what Lexlev and Length mean depends on the opcode. For a
// data symbol Lexlev packs the area in its high four bits and the alignment in its low four, so
// 0x33 is area 3 with alignment 3, and Length is the size.
Bcrec decl(Uopcode opc, int32_t sym, uint8_t lexlev = 0, int32_t length = 0) {
  Bcrec u;
  u.Opc = opc;
  u.I1 = sym;
  u.Lexlev = lexlev;
  u.Length = length;
  return u;
}

// Procedures are told apart by Extrnal: 0 gives sym_proc and 1 gives sym_extproc.
Bcrec entry(int32_t sym, uint8_t extrnal) {
  Bcrec u = decl(Uent, sym);
  u.Extrnal = extrnal;
  return u;
}

// An alias reuses the fields of a declaration: the target symbol travels in Length and weakness in
// Lexlev, so neither holds a size or an area here.
Bcrec alias(int32_t alias_sym, int32_t target, bool weak) {
  return decl(Uasym, alias_sym, weak ? 1 : 0, target);
}

// off is where the first element starts and off2 where the last one starts, not where it ends. The
// value therefore stands for (off2 - off) / len + 1 elements: len 4 with offsets 0 and 4 is two
// words, and equal offsets mean one element.
Bcrec init(int32_t sym, Datatype dt, int32_t len, int32_t off, int32_t off2, int32_t ival) {
  Bcrec u;
  u.Opc = Uinit;
  u.I1 = sym;
  u.Dtype = dt;
  u.Length = len;
  u.offset = off;
  u.offset2 = off2;
  u.initval.Ival = ival;
  return u;
}

// Length is the number of bytes of data and Ival the number of characters in the text, and the two
// can differ: the set "0F01" has four characters but fills two bytes. The record points at the
// caller's buffer and does not own it.
Bcrec init_text(int32_t sym, Datatype dt, int32_t len, int32_t off, char *chars) {
  Bcrec u = init(sym, dt, len, off, off, int32_t(std::strlen(chars)));
  u.initval.Chars = chars;
  return u;
}

// For an address the target symbol takes the place of the integer value, aryoff is the amount
// added to it, and the shift travels in Lexlev.
Bcrec address(int32_t sym, Datatype dt, int32_t len, int32_t off, int32_t off2, int32_t target,
              int32_t aryoff, uint8_t shift) {
  Bcrec u = init(sym, dt, len, off, off2, target);
  u.aryoff = aryoff;
  u.Lexlev = shift;
  return u;
}

// Fills text out to the 16 characters of a text record. The argument must not be longer than 16:
// the subtraction is unsigned and would wrap to a huge count, which makes the string constructor
// throw.
std::string padded(const std::string &s) { return s + std::string(16 - s.size(), ' '); }

// Settings, error counts, record buffers and the symbol table are all global, so the fixture
// resets them before each test. Tests then declare symbols, add values and compare the complete
// list of records written.
class SymbolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    init_ibuffer();
    clear_sym_tab();
  }
  // Writing the declarations leaves the symbol table in place, so a test can write the same
  // symbols twice. Tests that look at a second output call init_ibuffer() first, to see only the
  // new records.
  static Recs decls() {
    output_decls();
    return prefix_records();
  }
};

// ---------------------------------------------------------------------------
// Declaring

TEST_F(SymbolsTest, LaterDeclarationsChangeTheTypeByTheRules) {
  struct Case {
    Uopcode first, second;
    uint8_t type;
  };
  const Case cases[] = {
      {Uesym, Ugsym, sym_global},   // an external defined later becomes global
      {Ugsym, Uesym, sym_global},   // a later external declaration changes nothing
      {Ucsym, Ulsym, sym_common},   // a common stays common
      {Ulsym, Ucsym, sym_common},   // a local declared common becomes common
      {Ufsym, Ugsym, sym_global},
      {Ucsym, Uesym, sym_common},
  };
  // Every case gets a symbol of its own, so that the first declaration really is the first and no
  // type carries over from the case before.
  int32_t sym = 100;
  for (const Case &c : cases) {
    gen_sym(decl(c.first, sym, 0x30, 4));
    gen_sym(decl(c.second, sym, 0x30, 4));
    const sym_rec *s = lookup_sym(sym);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, c.type) << "symbol " << sym;
    ++sym;
  }
}

TEST_F(SymbolsTest, AreaAlignmentAndSize) {
  gen_sym(decl(Ulsym, 1, 0x30, 8));  // area 3, alignment 0 raised to 2
  const sym_rec *s = lookup_sym(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->area, 3);
  EXPECT_EQ(s->alignment, 2);
  EXPECT_EQ(s->size, 8);
  // Sizes are compared as signed numbers here. Taken as unsigned, -4 would be 0xfffffffc and would
  // replace the 8, which is what set_size does further down.
  gen_sym(decl(Ulsym, 1, 0x33, -4));  // alignment grows, a negative length never wins
  s = lookup_sym(1);
  EXPECT_EQ(s->alignment, 3);
  EXPECT_EQ(s->size, 8);
  gen_sym(decl(Ulsym, 1, 0x31, 0));  // alignment never shrinks
  EXPECT_EQ(lookup_sym(1)->alignment, 3);

  // The low four bits ask for alignment 5, which is dropped. The next declaration proves it: the
  // larger of 0 and 4 is 4, where a remembered 5 would have stayed.
  gen_sym(decl(Ucsym, 2, 0x15, 4));  // a new common takes no alignment
  EXPECT_EQ(lookup_sym(2)->alignment, 0);
  EXPECT_EQ(lookup_sym(2)->area, 1);
  // The size also keeps the larger value, 4 rather than 2.
  gen_sym(decl(Ucsym, 2, 0x14, 2));  // declared again: the larger alignment
  EXPECT_EQ(lookup_sym(2)->alignment, 4);
  EXPECT_EQ(lookup_sym(2)->size, 4);

  // set_size compares unsigned: 0xffffffff is the larger.
  set_size(1, 4);
  EXPECT_EQ(lookup_sym(1)->size, 8);
  set_size(1, 20);
  EXPECT_EQ(lookup_sym(1)->size, 20);
  set_size(1, -1);
  EXPECT_EQ(lookup_sym(1)->size, -1);
}

TEST_F(SymbolsTest, ReadOnlyExternalIsNotRecorded) {
  // 0x10 is area 1, the one choose_area() writes as irdata. No symbol is made at all, so a later
  // lookup finds nothing.
  gen_sym(decl(Uesym, 9, 0x10, 4));
  EXPECT_EQ(lookup_sym(9), nullptr);
  gen_sym(decl(Uesym, 10, 0x00, 4));
  // Area 2 is the small data area, which shows as the 1 at the end of the record; symbol 10 in
  // area 0 gets 0.
  gen_sym(decl(Uesym, 11, 0x20, 6));
  EXPECT_EQ(decls(), (Recs{R(iextern, 10, 4, 0), R(iextern, 11, 6, 1)}));
}

TEST_F(SymbolsTest, EveryEntryMakesANewRecord) {
  gen_sym(entry(5, 0));
  EXPECT_EQ(lookup_sym(5)->type, sym_proc);
  // A second entry does not merge with the first as data declarations do. The lookup returns the
  // newest record, hence the changed type.
  gen_sym(entry(5, 1));
  EXPECT_EQ(lookup_sym(5)->type, sym_extproc);
  // Procedures write no declaration.
  EXPECT_EQ(decls(), Recs{});
}

// ---------------------------------------------------------------------------
// Writing declarations

TEST_F(SymbolsTest, UninitialisedSymbolsByType) {
  // An uninitialised global takes two records, one for its visibility and one to reserve room. A
  // local needs only the second, and a common has a single record of its own.
  gen_sym(decl(Ugsym, 5, 0x20, 4));   // global, small area
  gen_sym(decl(Ugsym, 6, 0x00, 40));  // global, area 0 is never marked small
  gen_sym(decl(Ulsym, 7, 0x30, 12));
  gen_sym(decl(Ucsym, 8, 0x20, 2));
  gen_sym(decl(Ucsym, 9, 0x00, 2));
  EXPECT_EQ(decls(), (Recs{R(iglobal, 5), R(ilcomm, 5, 4, 1), R(iglobal, 6), R(ilcomm, 6, 40, 0),
                           R(ilcomm, 7, 12, 0), R(icomm, 8, 2, 1), R(icomm, 9, 2, 0)}));
}

TEST_F(SymbolsTest, InitialisedCommonIsGlobalAndDoubleWordAligned) {
  gen_sym(decl(Ucsym, 7, 0x00, 16));
  // One initial value is enough to turn the common into labelled data. The value fills 4 of the 16
  // bytes, so 12 bytes of space follow.
  add_init(init(7, Jdt, 4, 0, 0, 42));
  // 16 bytes exceed -G 8: .data; MIPS I adds .align 0.
  EXPECT_EQ(decls(), (Recs{R(iglobal, 7), R(idata), R(ialign, 0, 3), R(ialign, 0, 0), R(ilabel, 7),
                           R(iword, 0, 42, 1), R(ispace, 0, 12)}));
}

TEST_F(SymbolsTest, AlignmentWithoutTheMipsOneMarker) {
  // With isa at 1 the requested alignment stands alone, without the .align 0 that follows it in
  // the tests that leave isa as reset.
  isa = 1;
  gen_sym(decl(Ugsym, 7, 0x20, 4));  // area 2, alignment 2
  add_init(init(7, Jdt, 4, 0, 0, -1));
  EXPECT_EQ(decls(), (Recs{R(iglobal, 7), R(isdata), R(ialign, 0, 2), R(ilabel, 7),
                           R(iword, 0, -1, 1)}));
}

TEST_F(SymbolsTest, RepeatCountsAreSplitAt65535) {
  gen_sym(decl(Ulsym, 9, 0x32, 131071 * 4));
  // The last element starts at 131070 * 4, so there are 131071 of them: 65535 + 65535 + 1. They
  // fill the symbol exactly and no space follows.
  add_init(init(9, Jdt, 4, 0, 131070 * 4, 7));
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 9),
                           R(iword, 0, 7, 65535), R(iword, 0, 7, 65535), R(iword, 0, 7, 1)}));
}

TEST_F(SymbolsTest, GapsAndTheTailAreSpace) {
  gen_sym(decl(Ulsym, 3, 0x30, 12));
  add_init(init(3, Jdt, 4, 0, 4, 1));  // 8 bytes of the 12
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 3),
                           R(iword, 0, 1, 2), R(ispace, 0, 4)}));
}

TEST_F(SymbolsTest, ValuesAreSortedByOffsetWithGaps) {
  gen_sym(decl(Ulsym, 3, 0x30, 16));
  // The element length selects the record: 1 byte, 2 halfword, 4 word. Sorted, the values cover 0,
  // 4..5, 8..9 and 12..15, which leaves gaps of 3, 2 and 2 bytes.
  add_init(init(3, Jdt, 2, 8, 8, 3));
  add_init(init(3, Jdt, 1, 0, 0, 1));
  add_init(init(3, Jdt, 4, 12, 12, 4));
  add_init(init(3, Jdt, 2, 4, 4, 2));  // between the first and the second
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 3),
                           R(ibyte, 0, 1, 1), R(ispace, 0, 3), R(ihalf, 0, 2, 1), R(ispace, 0, 2),
                           R(ihalf, 0, 3, 1), R(ispace, 0, 2), R(iword, 0, 4, 1)}));
}

TEST_F(SymbolsTest, DeclarationsComeOutByBucketNewestFirst) {
  // Symbols whose numbers differ by 256 share a bucket. 256 falls in bucket 0; 257 comes before 1
  // in bucket 1, and 2 before 258 in bucket 2, because each was declared later than its neighbour.
  gen_sym(decl(Ulsym, 1, 0x30, 4));
  gen_sym(decl(Ulsym, 258, 0x30, 4));
  gen_sym(decl(Ulsym, 257, 0x30, 4));
  gen_sym(decl(Ulsym, 2, 0x30, 4));
  gen_sym(decl(Ulsym, 256, 0x30, 4));
  EXPECT_EQ(decls(), (Recs{R(ilcomm, 256, 4), R(ilcomm, 257, 4), R(ilcomm, 1, 4),
                           R(ilcomm, 2, 4), R(ilcomm, 258, 4)}));
}

TEST_F(SymbolsTest, SectionOfEachArea) {
  struct Case {
    int area;
    int32_t size;
    bool excpt;
    Recs expected;
  };
  // Only area 0 depends on the size, changing from small to ordinary data between 8 and 9 bytes;
  // area 2 stays small even at 99. Area 5 writes nothing unless excpt is set.
  const Case cases[] = {
      {0, 8, false, {R(isdata)}},  {0, 9, false, {R(idata)}},   {1, 0, false, {R(irdata)}},
      {2, 99, false, {R(isdata)}}, {3, 0, false, {R(idata)}},   {4, 0, false, {R(itext)}},
      {5, 0, false, {}},           {5, 0, true, {R(iedata, 0, 0, 0)}},
  };
  for (const Case &c : cases) {
    // The buffer is emptied for each case, otherwise the records of earlier areas would be
    // compared too.
    init_ibuffer();
    excpt = c.excpt;
    choose_area(c.area, c.size);
    EXPECT_EQ(prefix_records(), c.expected) << "area " << c.area << " size " << c.size;
  }
}

TEST_F(SymbolsTest, ForceAlignment) {
  // Before isa changes, 0 writes a single .align 0 and 3 writes .align 3 followed by .align 0.
  // With isa at 2 the request for 0 writes nothing and the request for 1 writes just itself, which
  // makes four records in all.
  force_alignment(0);
  force_alignment(3);
  isa = 2;
  force_alignment(0);
  force_alignment(1);
  EXPECT_EQ(prefix_records(),
            (Recs{R(ialign, 0, 0), R(ialign, 0, 3), R(ialign, 0, 0), R(ialign, 0, 1)}));
}

// ---------------------------------------------------------------------------
// Duplicates

TEST_F(SymbolsTest, DuplicateInitialValueReplacedWhereTheLanguageAllows) {
  source_language = 2;
  gen_sym(decl(Ulsym, 4, 0x30, 8));
  add_init(init(4, Jdt, 4, 0, 0, 1));
  add_init(init(4, Jdt, 4, 4, 4, 2));
  // Both ends of the value list are tried, since a match at the first node and one further along
  // are separate cases, as the next test shows for language 1.
  add_init(init(4, Jdt, 4, 4, 4, 3));  // the last node
  add_init(init(4, Jdt, 4, 0, 0, 4));  // the first node
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 4),
                           R(iword, 0, 4, 1), R(iword, 0, 3, 1)}));
}

TEST_F(SymbolsTest, LanguageOneReplacesTheFirstNodeAndOthersOnlyWithApc) {
  source_language = 1;
  gen_sym(decl(Ulsym, 4, 0x30, 8));
  add_init(init(4, Jdt, 4, 0, 0, 1));
  add_init(init(4, Jdt, 4, 4, 4, 2));
  add_init(init(4, Jdt, 4, 0, 0, 5));
  // The refusal runs in a child process, so the parent's table still holds 5 and 2. The same value
  // can then be added again with apc set and replaces the 2.
  EXPECT_EXIT(add_init(init(4, Jdt, 4, 4, 4, 6)), ::testing::ExitedWithCode(1), "illegal inits");
  apc = true;
  add_init(init(4, Jdt, 4, 4, 4, 6));
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 4),
                           R(iword, 0, 5, 1), R(iword, 0, 6, 1)}));
}

TEST_F(SymbolsTest, DuplicateInitialValueIsAnErrorOtherwise) {
  gen_sym(decl(Ulsym, 4, 0x30, 8));
  // The source language is left as reset here, and even the first node may not be replaced.
  add_init(init(4, Jdt, 4, 0, 0, 1));
  EXPECT_EXIT(add_init(init(4, Jdt, 4, 0, 0, 2)), ::testing::ExitedWithCode(1),
              "palvin: internal  : line 0 : symbol, line 363\n +illegal inits");
}

// ---------------------------------------------------------------------------
// Aliases and entry points

TEST_F(SymbolsTest, EntryPointWithAliases) {
  gen_sym(entry(20, 1));
  gen_sym(alias(21, 20, true));
  gen_sym(alias(22, 20, false));
  // Aliases come newest first, so 22 precedes 21. Because the procedure is external, each alias is
  // made global before its label, weak or not.
  output_entry_point(20);
  EXPECT_EQ(prefix_records(), (Recs{R(ilabel, 20), R(iglobal, 22), R(ilabel, 22), R(iglobal, 21),
                                    R(ilabel, 21)}));
  init_ibuffer();
  // Only the weak alias of an external procedure is declared.
  EXPECT_EQ(decls(), (Recs{R(iweakext, 21, 20)}));
}

TEST_F(SymbolsTest, LocalProcedureEntryPointDeclaresNoAliasGlobal) {
  gen_sym(entry(20, 0));
  // The alias is weak, yet a local procedure gives it neither a global record at the entry point
  // nor a weak declaration later; it gets only a label.
  gen_sym(alias(21, 20, true));
  output_entry_point(20);
  EXPECT_EQ(prefix_records(), (Recs{R(ilabel, 20), R(ilabel, 21)}));
  init_ibuffer();
  EXPECT_EQ(decls(), Recs{});
}

TEST_F(SymbolsTest, WeakAliasOfNothingGoesToTheBodyAtOnce) {
  // A target of 0 means there is no symbol to attach the alias to. The record is written straight
  // away to the body buffer and nothing enters the table.
  gen_sym(alias(30, 0, true));
  EXPECT_EQ(body_records(), (Recs{R(iweakext, 30, 0)}));
  EXPECT_EQ(lookup_sym(30), nullptr);
}

TEST_F(SymbolsTest, InitialisedDataLabelsItsAliases) {
  gen_sym(decl(Ugsym, 40, 0x30, 4));
  gen_sym(alias(41, 40, true));
  gen_sym(alias(42, 40, false));
  // The alias labels must stand between the symbol's own label and its first word, so that all
  // three names share one address. Here the weak record carries 0 as its second symbol, while the
  // one for a procedure names its target.
  add_init(init(40, Jdt, 4, 0, 0, 9));
  EXPECT_EQ(decls(), (Recs{R(iglobal, 40), R(idata), R(ialign, 0, 2), R(ialign, 0, 0),
                           R(ilabel, 40), R(ilabel, 42), R(iweakext, 41, 0), R(ilabel, 41),
                           R(iword, 0, 9, 1)}));
}

TEST_F(SymbolsTest, ExceptionVariable) {
  gen_sym(decl(Ugsym, 50, 0x30, 4));
  // Length carries the second symbol, 51, and not a size. Without excpt the record is accepted but
  // writes nothing.
  gen_sym(decl(Uhsym, 50, 0, 51));
  EXPECT_EQ(prefix_records(), Recs{});
  excpt = true;
  gen_sym(decl(Uhsym, 50, 0, 51));
  EXPECT_EQ(prefix_records(), (Recs{R(iedata, 51, 1, 50)}));
}

// ---------------------------------------------------------------------------
// Value kinds

TEST_F(SymbolsTest, AddressValues) {
  gen_sym(decl(Ulsym, 60, 0x30, 28));
  add_init(address(60, Fdt, 4, 0, 0, 61, 8, 0));
  // The shift is written as a record of its own just before the halfword it applies to. The value
  // covers bytes 4..5, so 2 bytes of space lead up to the word at 8.
  add_init(address(60, Ndt, 2, 4, 4, 62, 0, 16));  // a halfword address shifted by 16
  add_init(address(60, Fdt, 4, 8, 8, 63, -4, 3));  // a shift on a word is ignored
  // (20 - 12) / 4 + 1 = 3. Unlike integers, a repeated address is written as separate records and
  // not as one record with a count. It ends at 24, leaving 4 of the 28 bytes.
  add_init(address(60, Fdt, 4, 12, 20, 64, 0, 0)); // repeated three times
  testing::internal::CaptureStderr();
  std::vector<Rec> got = decls();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 60),
                       R(iword, 61, 8, 1), R(ishift_addr, 0, 16), R(ihalf, 62, 0, 1),
                       R(ispace, 0, 2), R(iword, 63, -4, 1), R(iword, 64, 0, 1),
                       R(iword, 64, 0, 1), R(iword, 64, 0, 1), R(ispace, 0, 4)}));
  // The single warning belongs to the shift of 3 on a word; the shift of 16 on the halfword is
  // legal.
  EXPECT_EQ(errors[err_warning], 1);
  EXPECT_NE(err.find("symbol, line 469\n                Illegal shift in INIT. Shift ignored"),
            std::string::npos)
      << err;
}

TEST_F(SymbolsTest, SixtyFourBitValuesTakeEightBytesEach) {
  // The same declarations are made once for each byte order. The values cover 0..7, 8..23, 24..31,
  // 32..39 and 40..43, which leaves 4 bytes of the 48.
  auto declare = [] {
    gen_sym(decl(Ulsym, 70, 0x33, 48));
    add_init(init(70, Jdt, 8, 0, 0, -2));   // sign-extended: ffffffff fffffffe
    add_init(init(70, Ldt, 8, 8, 16, -1));  // zero-extended, twice: 00000000 ffffffff
    // Both halves are equal, so the byte order cannot matter and one record with a count of 2 is
    // enough.
    add_init(init(70, Idt, 8, 24, 24, -1)); // all ones: one record of two words
    add_init(init(70, Kdt, 8, 32, 32, 0));  // all zeros
    // A 64-bit value counted as only 4 bytes would show up here as an extra space record before
    // the 9.
    add_init(init(70, Jdt, 4, 40, 40, 9));  // stays at offset 40
  };
  declare();
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 3), R(ialign, 0, 0), R(ilabel, 70),
                           R(iword, 0, -1, 1), R(iword, 0, -2, 1),
                           R(iword, 0, 0, 1), R(iword, 0, -1, 1), R(iword, 0, 0, 1), R(iword, 0, -1, 1),
                           R(iword, 0, -1, 2), R(iword, 0, 0, 2), R(iword, 0, 9, 1),
                           R(ispace, 0, 4)}));
  // Little-endian target: the low word first.
  init_ibuffer();
  // Without an empty table the second call of declare() would add every value twice and be refused
  // as duplicates.
  clear_sym_tab();
  lsb_first = true;
  declare();
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 3), R(ialign, 0, 0), R(ilabel, 70),
                           R(iword, 0, -2, 1), R(iword, 0, -1, 1),
                           R(iword, 0, -1, 1), R(iword, 0, 0, 1), R(iword, 0, -1, 1), R(iword, 0, 0, 1),
                           R(iword, 0, -1, 2), R(iword, 0, 0, 2), R(iword, 0, 9, 1),
                           R(ispace, 0, 4)}));
}

// A second run in the same process starts from an empty table: its first
// record and first initial value are numbered from 0 again, not after the
// first run's (which nothing can reach any more).
TEST_F(SymbolsTest, ClearingStartsTheNumberingAgain) {
  for (int run = 0; run < 2; ++run) {
    clear_sym_tab();
    // The runs use different symbols, 70 and then 71, so the second can check that 70 is no longer
    // found.
    gen_sym(decl(Ulsym, 70 + run, 0x33, 8));
    add_init(init(70 + run, Jdt, 4, 0, 0, 5));
    const sym_rec *r = lookup_sym(70 + run);
    ASSERT_NE(r, nullptr);
    // first_init is an index in which 0 is a real value; a symbol without values holds sym_no_link
    // instead.
    EXPECT_EQ(r->first_init, 0) << "run " << run;
    EXPECT_EQ(lookup_sym(70), run == 0 ? r : nullptr);
  }
}

TEST_F(SymbolsTest, StringsSetsAndFloatsAreCopiedAtOnce) {
  char hello[] = "hello";
  char set[] = "0F01";
  char pi[] = "3.25";
  gen_sym(decl(Ulsym, 80, 0x30, 16));
  add_init(init_text(80, Mdt, 5, 0, hello));
  // Two hex digits make one byte: 0F is 15 and 01 is 1. The string ends at 5 and the set starts at
  // 6, hence one byte of space between them.
  add_init(init_text(80, Sdt, 2, 6, set));
  add_init(init_text(80, Rdt, 4, 8, pi));
  // The caller's buffer is reused for the next record.
  std::memset(hello, 'x', 5);
  std::memset(set, 'x', 4);
  std::memset(pi, 'x', 4);
  EXPECT_EQ(decls(), (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 80),
                           R(iascii, 0, 5, 1), T(padded("hello")), R(ispace, 0, 1),
                           R(ibyte, 0, 15, 1), R(ibyte, 0, 1, 1), R(ifloat, 0, 4, 1),
                           T(padded("3.25")), R(ispace, 0, 4)}));
}

TEST_F(SymbolsTest, ValuesPastTheSizeWarnAndEndWithSpaceZero) {
  gen_sym(decl(Ulsym, 90, 0x30, 4));
  // The two words need 8 bytes but the symbol has 4, so the tail would be 4 - 8 = -4. It is
  // written as 0 and reported as a warning, and the run goes on.
  add_init(init(90, Jdt, 4, 0, 4, 1));
  testing::internal::CaptureStderr();
  std::vector<Rec> got = decls();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, (Recs{R(idata), R(ialign, 0, 2), R(ialign, 0, 0), R(ilabel, 90),
                       R(iword, 0, 1, 2), R(ispace, 0, 0)}));
  EXPECT_EQ(errors[err_warning], 1);
  EXPECT_NE(err.find("line 513\n                illegal value in .space - illegal initialization bounds"),
            std::string::npos)
      << err;
  init_ibuffer();
  // The same excess is worded differently for this language.
  source_language = 2;
  testing::internal::CaptureStderr();
  decls();
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("line 511\n                Fortran error - Duplicate initialization"),
            std::string::npos)
      << err;
}

// ---------------------------------------------------------------------------
// Bad input ends in an internal error

TEST_F(SymbolsTest, OverlappingValuesAreAnError) {
  gen_sym(decl(Ulsym, 90, 0x30, 8));
  add_init(init(90, Jdt, 4, 0, 4, 1));  // covers 0..7
  // The offsets 0 and 4 differ, so add_init() does not take this for a duplicate. The overlap
  // appears only on output, where the gap before the second value is 4 - 8 = -4; unlike a negative
  // tail, this is fatal.
  add_init(init(90, Jdt, 4, 4, 4, 2));
  EXPECT_EXIT(decls(), ::testing::ExitedWithCode(1),
              "line 454\n +illegal value in .space - illegal initialization bounds");
  source_language = 2;
  EXPECT_EXIT(decls(), ::testing::ExitedWithCode(1),
              "line 452\n +Fortran error - Duplicate initialization");
}

TEST_F(SymbolsTest, BadDeclarationInput) {
  // Symbol 1 is the one that exists; symbols 2, 3 and 4 are never recorded, since every call that
  // names them runs in a child process.
  gen_sym(decl(Ulsym, 1, 0x30, 4));
  // 244 is 0xf4, area 15. The next check sends area 15 to a symbol that already exists, so that
  // redeclaring is covered as well.
  EXPECT_EXIT(gen_sym(decl(Ugsym, 2, 244, 4)), ::testing::ExitedWithCode(1),
              "illegal data area specified for symbol");
  EXPECT_EXIT(gen_sym(decl(Ulsym, 1, 255, 4)), ::testing::ExitedWithCode(1),
              "illegal data area specified for symbol");
  // Area 6 is the first one past the areas 0 to 5 that choose_area() is tested with.
  EXPECT_EXIT(gen_sym(decl(Ugsym, 2, 0x60, 4)), ::testing::ExitedWithCode(1),
              "line 103\n +illegal data area specified for symbol");
  EXPECT_EXIT(gen_sym(decl(Uadd, 2)), ::testing::ExitedWithCode(1),
              "line 272\n +illegal symbol type");
  // A target other than 0 must already be declared.
  EXPECT_EXIT(gen_sym(alias(3, 4, false)), ::testing::ExitedWithCode(1),
              "line 216\n +aliased symbol not found");
  EXPECT_EXIT(gen_sym(decl(Uhsym, 4, 0, 5)), ::testing::ExitedWithCode(1),
              "line 258\n +Exception variable symbol not found");
  EXPECT_EXIT(output_entry_point(4), ::testing::ExitedWithCode(1),
              "line 616\n +symbol not found");
  EXPECT_EXIT(add_init(init(4, Jdt, 4, 0, 0, 1)), ::testing::ExitedWithCode(1), "symbol not found");
  EXPECT_EXIT(set_size(4, 8), ::testing::ExitedWithCode(1), "symbol not found");
  // A repeated value with no element length, or ending before it starts.
  EXPECT_EXIT(add_init(init(1, Jdt, 0, 0, 4, 1)), ::testing::ExitedWithCode(1), "illegal inits");
  // (4 - 8) / 4 + 1 gives 0 elements.
  EXPECT_EXIT(add_init(init(1, Jdt, 4, 8, 4, 1)), ::testing::ExitedWithCode(1), "illegal inits");
  // A 64-bit integer is 8 bytes long.
  EXPECT_EXIT(add_init(init(1, Jdt, 6, 0, 0, 1)), ::testing::ExitedWithCode(1), "illegal inits");
  // Three digits cannot fill the two bytes that Length announces.
  char odd[] = "0F1";
  EXPECT_EXIT(add_init(init_text(1, Sdt, 2, 0, odd)), ::testing::ExitedWithCode(1),
              "illegal inits");
  // For text the integer field is a character count, so -3 is refused although the same number
  // would be a fine integer value.
  Bcrec negative = init(1, Mdt, 4, 0, 0, -3);
  EXPECT_EXIT(add_init(negative), ::testing::ExitedWithCode(1), "illegal inits");
  // The table is unchanged by what was refused in the children.
  EXPECT_EQ(lookup_sym(1)->first_init, sym_no_link);
}

}  // namespace
