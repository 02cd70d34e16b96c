// The opcode table checked against rules that hold independently of how
// its rows were typed in: the binary length that follows from the operands,
// the mnemonic that follows from the enumerator's name, the six constants.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "ucode.h"

namespace {

class TableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uini(); }
};

struct Named {
  Uopcode op;
  const char *name;
};
#define N(x) {x, #x}
const Named kAll[] = {
    N(Uabs), N(Uadd), N(Uadj), N(Uand), N(Ubgn), N(Uchkh), N(Uchkl), N(Uchkn), N(Uchkt), N(Uclab),
    N(Ucomm), N(Ucsym), N(Ucup), N(Ucvt), N(Ucvtl), N(Ucia), N(Udec), N(Udef), N(Udif), N(Udiv),
    N(Udup), N(Uend), N(Uent), N(Ueof), N(Uequ), N(Uesym), N(Ufjp), N(Ugeq), N(Ufill), N(Ugrt),
    N(Ugsym), N(Uicuf), N(Uidx), N(Uiequ), N(Uigeq), N(Uigrt), N(Uilda), N(Uileq), N(Uiles), N(Uildv),
    N(Uilod), N(Uinc), N(Uineq), N(Uinit), N(Uinn), N(Uint), N(Uior), N(Uisld), N(Uisst), N(Uistr),
    N(Uistv), N(Uixa), N(Ulab), N(Ulca), N(Ulda), N(Uldc), N(Ubsub), N(Uleq), N(Ules), N(Ulex),
    N(Ulnot), N(Uloc), N(Ulod), N(Ulsym), N(Umax), N(Umin), N(Umod), N(Umov), N(Umpy), N(Umst),
    N(Umus), N(Uneg), N(Uneq), N(Unot), N(Uopar), N(Uodd), N(Uoptn), N(Upar), N(Upmov), N(Upop),
    N(Uregs), N(Uret), N(Urlod), N(Urnd), N(Urstr), N(Usdef), N(Usgs), N(Ushl), N(Ushr), N(Usqr),
    N(Ustp), N(Ustr), N(Usub), N(Uswp), N(Utjp), N(Uujp), N(Uuni), N(Ulbgn), N(Ulbdy), N(Ultrm),
    N(Ulend), N(Uclbd), N(Ucubd), N(Ulbd), N(Uubd), N(Umovv), N(Uvreg), N(Uxjp), N(Uxor), N(Ubgnb),
    N(Uendb), N(Updef), N(Urem), N(Usqrt), N(Urldc), N(Urlda), N(Uijp), N(Ucg1), N(Ucg2), N(Uaent),
    N(Urpar), N(Umpmv), N(Uaos), N(Uldsp), N(Ustsp), N(Uasym), N(Uldap), N(Uldef), N(Ufsym), N(Uunal),
    N(Utpeq), N(Utpne), N(Utplt), N(Utpgt), N(Utple), N(Utpge), N(Utyp), N(Uctrl), N(Ustep), N(Uhsym),
    N(Unop)};
#undef N

TEST_F(TableTest, EveryOpcodeHasItsValue) {
  ASSERT_EQ(std::size(kAll), size_t(kUopcodeCount));
  for (size_t i = 0; i < std::size(kAll); i++) EXPECT_EQ(kAll[i].op, int(i)) << kAll[i].name;
  // Values other programs name.
  EXPECT_EQ(Ubgn, 4);
  EXPECT_EQ(Ueof, 23);
  EXPECT_EQ(Uldc, 55);
  EXPECT_EQ(Uoptn, 76);
  EXPECT_EQ(Umovv, 105);
  EXPECT_EQ(Unop, 140);
  EXPECT_EQ(Zdt, 17);
  EXPECT_EQ(Amt, 6);
  EXPECT_EQ(Send, 26);
}

// The mnemonic of each opcode is its enumerator's name without the U, upper
// case, blank-padded to four characters.
TEST_F(TableTest, MnemonicFollowsTheName) {
  for (const Named &n : kAll) {
    if (n.op == Ueof || n.op == Umovv) continue;
    std::string want;
    for (const char *p = n.name + 1; *p; p++) want += char(std::toupper(static_cast<unsigned char>(*p)));
    want.resize(4, ' ');
    EXPECT_EQ(std::string(utab[n.op].opcname, 4), want) << n.name;
  }
}

TEST_F(TableTest, OpcodesWithoutEntry) {
  for (Uopcode op : {Ueof, Umovv}) {
    const utabrec &r = utab[op];
    for (uoperand f : r.format) EXPECT_EQ(f, 0);
    EXPECT_EQ(std::memcmp(r.opcname, "\0\0\0\0", 4), 0);
    EXPECT_EQ(r.instlength, 1);
    EXPECT_EQ(r.hasattr + r.hasconst + r.stack_pops + r.stack_pushes, 0);
  }
}

// The binary length follows from the operands: word 0 holds the type bytes
// and level, I1 needs word 1, Length/Dtype2/Pop/Push/Extrnal word 2, offset
// word 3, offset2/Label2 word 4, aryoff word 5; an initval constant makes the
// record six words (the constant is word 6), a Constval or comment constant
// three (the constant is word 3).  The constant word itself is not counted.
TEST_F(TableTest, LengthFollowsFromOperands) {
  for (int op = 0; op < kUopcodeCount; op++) {
    if (op == Ueof || op == Umovv) continue;
    const utabrec &r = utab[op];
    int need = 1;
    bool closed = false;
    for (uoperand f : r.format) {
      if (f == Send) {
        closed = true;
        break;
      }
      int w = 1;
      switch (f) {
        case Slabel0: case Slabel1: case Sblockno: case Ssomenumber: w = 2; break;
        case Slength: case Sdtype2: case Spop: case Spush: case Sexternal: w = 3; break;
        case Sconstval: case Scomment: w = 3; break;
        case Soffset: w = 4; break;
        case Soffset2: case Slabel2: w = 5; break;
        case SarrayOffset: w = 6; break;
        case Sinitval: w = 6; break;
        default: w = 1; break;
      }
      need = std::max(need, w);
    }
    EXPECT_TRUE(closed) << kAll[op].name << " has no Send";
    EXPECT_EQ(r.instlength, need) << kAll[op].name;
  }
}

TEST_F(TableTest, SixOpcodesHaveAConstant) {
  std::string have;
  for (const Named &n : kAll)
    if (utab[n.op].hasconst) have += std::string(n.name) + " ";
  EXPECT_EQ(have, "Ucomm Ucia Uinit Ulca Uldc Urldc ");
  EXPECT_EQ(utab[Uinit].instlength + utab[Uinit].hasconst, 7);
  EXPECT_EQ(utab[Ucia].instlength + utab[Ucia].hasconst, 7);
}

// Rows checked by hand against the table, one per shape.
TEST_F(TableTest, SampleRows) {
  struct Row {
    Uopcode op;
    std::vector<uoperand> ops;
    int length, attr, pops, pushes;
  };
  const Row rows[] = {
      {Uadd, {Sdtype}, 1, 1, 2, 1},
      {Ucup, {Sdtype, Slexlev, Sblockno, Spop, Spush, Sexternal}, 3, 0, 0, 0},
      {Uinit, {Sdtype, Smtype, Sblockno, Soffset, Soffset2, Slength, SarrayOffset, Slexlev, Sinitval}, 6, 0, 0, 0},
      {Uxjp, {Sdtype, Slabel1, Slabel2, Soffset, Slength}, 5, 0, 1, 0},
      {Uidx, {Sdtype}, 1, 0, 3, 1},
      {Uunal, {Sdtypenum, Smtypenum, Slexlev}, 1, 0, 0, 0},
      {Uilod, {Sdtype, Ssomenumber, Slexlev, Slength, Smtypenum}, 3, 1, 1, 1},
      {Umov, {Sdtype, Slexlev, Ssomenumber, Slength}, 3, 1, 2, 0},
      {Uistr, {Sdtype, Ssomenumber, Slexlev, Slength, Smtypenum}, 3, 1, 2, 0},
      {Ulab, {Slabel0, Slexlev, Slength}, 3, 0, 0, 0},
      {Uret, {}, 1, 0, 0, 0},
      {Udup, {Sdtype}, 1, 0, 0, 1},
      {Uchkt, {}, 1, 1, 1, 0},
      {Ulca, {Sdtype, Slength, Ssomenumber, Sconstval}, 3, 0, 0, 1},
      {Urldc, {Sdtype, Slength, Ssomenumber, Sconstval}, 3, 0, 0, 0},
      {Uswp, {Sdtype, Sdtype2}, 3, 0, 1, 1},
      {Ustr, {Sdtype, Smtype, Sblockno, Soffset, Slength}, 4, 1, 1, 0},
  };
  for (const Row &row : rows) {
    utabrec r;
    getutabrec(row.op, r);
    size_t i = 0;
    for (; i < row.ops.size(); i++) EXPECT_EQ(r.format[i], row.ops[i]) << kAll[row.op].name << " operand " << i;
    EXPECT_EQ(r.format[i], Send) << kAll[row.op].name;
    EXPECT_EQ(r.instlength, row.length) << kAll[row.op].name;
    EXPECT_EQ(r.hasattr, row.attr) << kAll[row.op].name;
    EXPECT_EQ(r.stack_pops, row.pops) << kAll[row.op].name;
    EXPECT_EQ(r.stack_pushes, row.pushes) << kAll[row.op].name;
  }
}

TEST_F(TableTest, AttributeOpcodes) {
  int n = 0;
  for (int op = 0; op < kUopcodeCount; op++) n += utab[op].hasattr;
  // Counted from the Attr column of the table.
  EXPECT_EQ(n, 54);
}

TEST_F(TableTest, LookupBeyondTheTable) {
  utabrec r;
  std::memset(&r, 0x55, sizeof r);
  getutabrec(200, r);
  EXPECT_EQ(r.instlength, 1);
  EXPECT_EQ(r.hasconst, 0);
  EXPECT_EQ(r.opcname[0], '\0');
}

TEST_F(TableTest, UiniTwiceGivesTheSameTable) {
  utabrec before[kUopcodeCount];
  std::memcpy(before, utab, sizeof utab);
  uini();
  EXPECT_EQ(std::memcmp(before, utab, sizeof utab), 0);
}

}  // namespace
