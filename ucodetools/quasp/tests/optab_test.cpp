// quasp's mnemonic table against the ucode opcode table: every mnemonic it
// holds is the opcode table's own spelling, and each finds its opcode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "optab.h"

namespace {

TEST(Optab, HoldsTheOpcodeTablesSpellings) {
  uini();
  quasp::initialize();
  int entered = 0;
  for (unsigned opc = 0; opc < kUopcodeCount; opc++) {
    const char *name = quasp::optab_name(opc);
    bool left_out = opc == Ueof || opc == Umovv || opc == Ucg1 || opc == Ucg2;
    if (left_out) {
      EXPECT_EQ(name, nullptr) << opc;
      continue;
    }
    ASSERT_NE(name, nullptr) << opc;
    entered++;
    utabrec r;
    getutabrec(opc, r);
    EXPECT_EQ(std::string(name, 4), std::string(r.opcname, 4)) << opc;
    int slot = quasp::find_slot(name);
    ASSERT_GE(slot, 0) << name;
    EXPECT_EQ(quasp::optab[slot].opc, opc) << name;
  }
  EXPECT_EQ(entered, 137);
  int used = 0;
  for (const auto &s : quasp::optab) used += std::memcmp(s.name, "    ", 4) != 0;
  EXPECT_EQ(used, 137);
}

// (((c1 * 4 + c0) * 8 + c2 + c3) * 8) mod 263, worked out by hand.
TEST(Optab, HashAndProbing) {
  // "LOC ": c0 'L' 76, c1 'O' 79, c2 'C' 67, c3 ' ' 32:
  // ((79*4+76)*8 + 99) * 8 = (392*8+99)*8 = 3235*8 = 25880; 25880 mod 263 = 106.
  EXPECT_EQ(quasp::opchash("LOC "), 106);
  // "ABS ": ((66*4+65)*8 + 83+32)*8 = (329*8+115)*8 = 2747*8 = 21976 mod 263 = 147.
  EXPECT_EQ(quasp::opchash("ABS "), 147);
  quasp::initialize();
  EXPECT_EQ(quasp::find_slot("XYZW"), -1);
  EXPECT_EQ(quasp::find_slot("    "), -1);
  EXPECT_EQ(quasp::find_slot("loc "), -1);  // upper case only
}

}  // namespace
