// The optimizer's symbol table: identity of variables, overlap marks,
// chains, names, growth with the registered attribute arrays.
#include <cstring>

#include "ddstore.h"
#include "globals.h"
#include "support.h"

using namespace lt;

namespace {

class Symtab : public LoopoptTest {};

// Type 255 matches a symbol of any type, and a base offset of -1 on either side matches any base.
// A different type or memory makes a new symbol: indices 10, 11 and 12 are used, so the count,
// which includes the first ten slots, is 13.
TEST_F(Symtab, FirstSymbolIsTenAndAnyTypeMatches) {
  sym_loc a = st_add_sym(Jdt, Mmt, 7, -4, -1, 4);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(st_add_sym(255, Mmt, 7, -4, -1, 4), a);
  EXPECT_EQ(st_add_sym(Jdt, Mmt, 7, -4, 8, 4), a);  // one base offset is -1
  EXPECT_NE(st_add_sym(Rdt, Mmt, 7, -4, -1, 4), a);
  EXPECT_NE(st_add_sym(Jdt, Smt, 7, -4, -1, 4), a);
  EXPECT_EQ(st_num_symbols(), 13);
}

// a covers bytes 8 to 11 and b bytes 4 to 11. c starts at 12, right after both. d has offset 100,
// but its base of 12 and length of 8 make it cover 12 to 19 and so mark c as well.
TEST_F(Symtab, OverlappingPairIsMarkedOnBothSides) {
  sym_loc a = st_add_sym(Jdt, Mmt, 3, 8, -1, 4);
  sym_loc b = st_add_sym(Ldt, Mmt, 3, 4, -1, 8);
  ASSERT_NE(a, b);
  EXPECT_EQ(symtab[a].equivalenced, 1);
  EXPECT_EQ(symtab[b].equivalenced, 1);
  // Adjacent storage does not overlap.
  sym_loc c = st_add_sym(Jdt, Mmt, 3, 12, -1, 4);
  EXPECT_EQ(symtab[c].equivalenced, 0);
  // An address's area starts at its base offset.
  sym_loc d = st_add_sym(255, Mmt, 3, 100, 12, 8);
  EXPECT_EQ(symtab[d].equivalenced, 1);
  EXPECT_EQ(symtab[c].equivalenced, 1);
}

// Blocks 5 and 208 differ by 203 and land in the same chain, so a lookup must compare the block
// number too.
TEST_F(Symtab, BlocksSharingAChainStayApart) {
  sym_loc a = st_add_sym(Jdt, Mmt, 5, 0, -1, 4);
  sym_loc b = st_add_sym(Jdt, Mmt, 208, 0, -1, 4);
  EXPECT_NE(a, b);
  EXPECT_EQ(symtab[b].next_symbol, a);  // newest first in chain 5
  EXPECT_EQ(symtab[a].equivalenced, 0);
  EXPECT_EQ(st_add_sym(Jdt, Mmt, 208, 0, -1, 4), b);
}

// A name belongs to its slot, as slot number plus 11: slot 10 is $$21 before and after
// symtab_init.
TEST_F(Symtab, NamesCountFromElevenAndSurviveTheReset) {
  sym_loc a = st_add_sym(Jdt, Mmt, 1, 0, -1, 4);
  EXPECT_STREQ(symtab[a].var_name, "$$21");
  symtab_init();
  EXPECT_EQ(st_add_sym(Jdt, Mmt, 1, 4, -1, 4), 10);
  EXPECT_STREQ(symtab[10].var_name, "$$21");
  EXPECT_STREQ(symtab[0].var_name, "$$11");
}

// Ninety symbols fill slots 10 to 99, and the next one grows the table by half, from 100 to 150.
// The attribute is registered by the address of its pointer, so attr follows the array when it
// moves; a copy of the pointer taken earlier would not.
TEST_F(Symtab, NinetyFirstSymbolGrowsTableAndAttributes) {
  uint32_t *attr = nullptr;
  st_attrib(&attr, 4);
  ASSERT_NE(attr, nullptr);
  for (int k = 0; k < 90; k++) {
    sym_loc s = st_add_sym(Jdt, Mmt, 1, 4 * k, -1, 4);
    attr[s] = 1000u + uint32_t(k);
  }
  EXPECT_EQ(st_capacity(), 100);
  sym_loc s = st_add_sym(Jdt, Mmt, 1, 4 * 90, -1, 4);
  EXPECT_EQ(s, 100);
  EXPECT_EQ(st_capacity(), 150);
  for (int k = 0; k < 90; k++) EXPECT_EQ(attr[10 + k], 1000u + uint32_t(k));
  for (int k = 100; k < 150; k++) EXPECT_EQ(attr[k], 0u);
  EXPECT_STREQ(symtab[149].var_name, "$$160");
  EXPECT_EQ(symtab[149].blockno, -1);
  st_killattrib(&attr);
  EXPECT_EQ(attr, nullptr);
}

// The element size passed must be that of a pointer, not 4. Index 150 lies in storage added by
// growth, and slots not yet written read as null.
TEST_F(Symtab, PointerAttributeHoldsHostPointers) {
  st_attrib(&symbol_def_bits, int32_t(sizeof(*symbol_def_bits)));
  uint32_t word = 7;
  for (int k = 0; k < 150; k++) st_add_sym(Jdt, Mmt, 2, 4 * k, -1, 4);
  symbol_def_bits[150] = &word;
  EXPECT_EQ(*symbol_def_bits[150], 7u);
  EXPECT_EQ(symbol_def_bits[159], nullptr);
  st_killattrib(&symbol_def_bits);
}

TEST_F(Symtab, FiftyAttributesAtMost) {
  uint32_t *attrs[51] = {};
  for (int k = 0; k < 50; k++) st_attrib(&attrs[k], 4);
  testing::internal::CaptureStdout();
  EXPECT_THROW(st_attrib(&attrs[50], 4), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Too many attributes being allocated.\n");
  // The registrations hold addresses inside the local attrs array, so they must be removed before
  // it goes out of scope.
  for (int k = 0; k < 50; k++) st_killattrib(&attrs[k]);
}

// In 7(210) the chain number precedes the block. The first search finds the chain empty and takes
// 0 iterations; the second meets the new symbol at the first step.
TEST_F(Symtab, TraceLinesUnderTheSymtabSwitch) {
  dd_debug_flags[dbg_symtab] = 1;
  testing::internal::CaptureStdout();
  st_add_sym(Jdt, Mmt, 210, -4, -1, 4);
  st_add_sym(Jdt, Mmt, 210, -4, -1, 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "looking for symbol : 4 1 7(210) -4 -1 4\n"
            "adding the symbol after 0 iterations\n"
            "looking for symbol : 4 1 7(210) -4 -1 4\n"
            "found it : 10 after 1 iterations\n");
}

// Slot 11 exists in the table but has not been given to a symbol, so having room for an index is
// not enough.
TEST_F(Symtab, CheckRefusesSymbolsNotHandedOut) {
  st_add_sym(Jdt, Mmt, 1, 0, -1, 4);
  EXPECT_NO_THROW(st_check_symbol(10));
  testing::internal::CaptureStdout();
  EXPECT_THROW(st_check_symbol(11), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Internal error in symbol table. \n\n");
}

}  // namespace
