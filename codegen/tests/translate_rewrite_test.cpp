// Translation of single operators: the rewrites, the register need, the
// conversions and the checks.  Expected trees and dumps are worked out by
// hand from the translation rules.
#include <cstdint>
#include <vector>

#include "translate_support.h"

namespace {

constexpr int32_t kMax = 2147483647;
constexpr int32_t kMin = -2147483647 - 1;

using TranslateRewrite = TranslateTest;

// ---- comparisons against the ends of their type ----

struct BoundCase {
  Uopcode opc;
  Datatype dt;
  int32_t bound;
  int expect;  // the constant it becomes, or -1: stays a comparison
};

TEST_F(TranslateRewrite, ComparisonsWithTheTypesEndsBecomeConstants) {
  const std::vector<BoundCase> cases = {
      {Uleq, Jdt, kMax, 1},  {Uleq, Idt, kMax, -1}, {Uleq, Ldt, kMax, -1}, {Uleq, Ldt, -1, 1},
      {Uleq, Adt, -1, 1},    {Ugrt, Jdt, kMax, 0},  {Ugrt, Ldt, -1, 0},    {Ugrt, Jdt, -1, -1},
      {Ugeq, Jdt, kMin, 1},  {Ugeq, Ldt, 0, 1},     {Ugeq, Jdt, 0, -1},    {Ules, Ldt, 0, 0},
      {Ules, Jdt, kMin, 0},  {Ules, Jdt, 0, -1},    {Ules, Hdt, 0, 0},     {Ugeq, Ldt, kMin, -1},
  };
  int32_t offset = 0;
  for (const BoundCase &c : cases) {
    SCOPED_TRACE(testing::Message() << opc_name[c.opc] << " dtype " << int(c.dt) << " " << c.bound);
    offset -= 4;  // every case its own variable: nothing merges across cases
    tree_node *x = lod(c.dt, Mmt, offset, 4);
    tree_node *n = bin(c.opc, c.dt, x, ivalue(c.dt, c.bound));
    tree_node *r = translate(n);
    if (c.expect < 0) {
      EXPECT_EQ(r, n);
      EXPECT_EQ(r->u.Opc, c.opc);
      EXPECT_EQ(ival(r->op2), c.bound);
    } else {
      ASSERT_EQ(r->u.Opc, Uldc);
      EXPECT_EQ(r->u.Dtype, Ldt);
      EXPECT_EQ(ival(r), c.expect);
      EXPECT_EQ(x->ref_count, 0);  // the comparison and its operand are gone
    }
  }
}

// A 64-bit comparison has the extremes of 64 bits, and its constant
// stands for its Ival widened by the constant's own type (tree building
// drops the conversion between Idt and Kdt).
TEST_F(TranslateRewrite, WideComparisonsWithTheirTypesEnds) {
  struct Case {
    Uopcode opc;
    Datatype dt, ct;
    int32_t bound;
    int expect;  // the constant it becomes, or -1: stays a comparison
  };
  const std::vector<Case> cases = {
      {Uleq, Kdt, Kdt, -1, -1},  // x <= 0xffffffff
      {Uleq, Kdt, Idt, -1, 1},   // x <= all ones
      {Ugrt, Kdt, Idt, -1, 0},   {Ugrt, Kdt, Kdt, -1, -1},
      {Ugeq, Kdt, Idt, 0, 1},    {Ules, Kdt, Kdt, 0, 0},
      {Ugeq, Idt, Idt, kMin, -1}, {Ules, Idt, Idt, kMin, -1},
      {Ugrt, Idt, Idt, kMax, -1}, {Uleq, Idt, Kdt, -1, -1},
  };
  int32_t offset = -400;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << opc_name[c.opc] << " dtype " << int(c.dt) << " constant type "
                                    << int(c.ct) << " " << c.bound);
    offset -= 8;
    tree_node *x = lod(c.dt, Mmt, offset, 8);
    tree_node *n = bin(c.opc, c.dt, x, ivalue(c.ct, c.bound));
    tree_node *r = translate(n);
    if (c.expect < 0) {
      EXPECT_EQ(r, n);
      EXPECT_EQ(r->u.Opc, c.opc);
    } else {
      ASSERT_EQ(r->u.Opc, Uldc);
      EXPECT_EQ(ival(r), c.expect);
    }
  }
}

// ---- remainders ----

TEST_F(TranslateRewrite, ModByAPowerOfTwoBecomesAnAnd) {
  struct Case {
    Datatype dt;
    int32_t divisor;
    int level;
    uint16_t refs;
    Uopcode opc;  // what the node becomes
    int32_t operand;
  };
  const std::vector<Case> cases = {
      {Jdt, 8, 1, 1, Uand, 7},
      {Ldt, 8, 1, 1, Uand, 7},
      {Jdt, 8, 0, 1, Umod, 8},  // not at level 0
      {Jdt, 8, 1, 2, Umod, 8},  // a shared remainder stays
      {Jdt, 6, 1, 1, Umod, 6},
      {Jdt, 2, 2, 1, Uand, 1},
      {Ldt, kMin, 1, 1, Uand, kMax},  // 2^31 unsigned
      {Jdt, kMin, 1, 1, Umod, kMin},  // -2^31 signed: the remainder keeps its sign rule
      {Jdt, 0, 1, 1, Umod, 0},
      {Kdt, kMin, 1, 1, Uand, kMax},  // 2^31 zero-extended
      {Idt, kMin, 1, 1, Umod, kMin},  // -2^31 sign-extended: no power of two
      {Idt, 16, 1, 1, Uand, 15},
  };
  int32_t offset = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " level " << c.level);
    olevel = c.level;
    offset -= 4;
    tree_node *n = bin(Umod, c.dt, lod(c.dt, Mmt, offset, 4), ivalue(c.dt, c.divisor));
    n->ref_count = c.refs;
    tree_node *r = translate(n);
    ASSERT_EQ(r, n);
    EXPECT_EQ(r->u.Opc, c.opc);
    EXPECT_EQ(ival(r->op2), c.operand);
  }
  // mod 1 is and 0, which folds to 0.
  olevel = 1;
  tree_node *r = translate(bin(Umod, Jdt, lod(Jdt, Mmt, -200, 4), ivalue(Jdt, 1)));
  ASSERT_EQ(r->u.Opc, Uldc);
  EXPECT_EQ(ival(r), 0);
}

TEST_F(TranslateRewrite, ModEightInAStatementDump) {
  tree_node *x = lod(Jdt, Mmt, -8, 4);                  // 1
  tree_node *c = ivalue(Jdt, 8);                        // 2
  tree_node *m = bin(Umod, Jdt, x, c);                  // 3
  tree_node *s = str(Jdt, Mmt, -4, 4, m);               // 4
  translate_tree(s);
  EXPECT_EQ(dump(s),
            "     4\t  str dtype=J mtype=M lexlev=0 blockno=1 length=4 offset=-4 op1=3\n"
            "     3\t   and dtype=J regs=1 op1=1 op2=2\n"
            "     1\t     lod dtype=J mtype=M lexlev=0 blockno=1 length=4 offset=-8 regs=1\n"
            "     2\t     ldc dtype=J length=0 ival=7\n");
}

TEST_F(TranslateRewrite, ModTestedAgainstZeroBecomesRem) {
  tree_node *m = bin(Umod, Jdt, lod(Jdt, Mmt, -8, 4), ivalue(Jdt, 3));
  tree_node *e = translate(bin(Uequ, Jdt, m, ivalue(Jdt, 0)));
  EXPECT_EQ(e->u.Opc, Uequ);
  EXPECT_EQ(e->op1, m);
  EXPECT_EQ(m->u.Opc, Urem);

  // 0 <> (x mod 3): the remainder as second operand.  The constant first
  // operand is then moved second by the exchange of operands.
  tree_node *m2 = bin(Umod, Jdt, lod(Jdt, Mmt, -12, 4), ivalue(Jdt, 3));
  tree_node *e2 = translate(bin(Uneq, Jdt, ivalue(Jdt, 0), m2));
  EXPECT_EQ(m2->u.Opc, Urem);
  EXPECT_EQ(e2->op1, m2);
  EXPECT_TRUE(is_zero(e2->op2));

  // Not against a non-zero value, not at level 0, not when shared.
  tree_node *m3 = bin(Umod, Jdt, lod(Jdt, Mmt, -16, 4), ivalue(Jdt, 3));
  translate(bin(Uequ, Jdt, m3, ivalue(Jdt, 1)));
  EXPECT_EQ(m3->u.Opc, Umod);
  olevel = 0;
  tree_node *m4 = bin(Umod, Jdt, lod(Jdt, Mmt, -20, 4), ivalue(Jdt, 3));
  translate(bin(Uequ, Jdt, m4, ivalue(Jdt, 0)));
  EXPECT_EQ(m4->u.Opc, Umod);
  olevel = 1;
  tree_node *m5 = bin(Umod, Jdt, lod(Jdt, Mmt, -24, 4), ivalue(Jdt, 3));
  m5->ref_count = 2;
  translate(bin(Uequ, Jdt, m5, ivalue(Jdt, 0)));
  EXPECT_EQ(m5->u.Opc, Umod);
}

// ---- shifts ----

TEST_F(TranslateRewrite, ConstantShiftAmountsTakeTheirLowFiveBits) {
  struct Case {
    Uopcode opc;
    int32_t amount;
    int32_t expect;  // -99: the shift disappears
  };
  for (const Case &c : std::vector<Case>{{Ushl, 33, 1}, {Ushr, 65, 1}, {Ushl, 31, 31},
                                         {Ushr, -1, -1}, {Ushl, 32, -99}, {Ushr, 64, -99}}) {
    SCOPED_TRACE(c.amount);
    tree_node *x = lod(Jdt, Mmt, -8 - 4 * c.amount, 4);
    tree_node *r = translate(bin(c.opc, Jdt, x, ivalue(Ldt, c.amount)));
    if (c.expect == -99) {
      EXPECT_EQ(r, x);  // a shift by 0 is its operand
    } else {
      EXPECT_EQ(r->u.Opc, c.opc);
      EXPECT_EQ(ival(r->op2), c.expect);
    }
  }
}

// ---- additions ----

TEST_F(TranslateRewrite, AddOfANegationBecomesASubtraction) {
  tree_node *a = lod(Jdt, Mmt, -8, 4), *b = lod(Jdt, Mmt, -12, 4);
  tree_node *neg = un(Uneg, Jdt, a);
  tree_node *r = translate(bin(Uadd, Jdt, neg, b));
  EXPECT_EQ(r->u.Opc, Usub);
  EXPECT_EQ(r->op1, b);
  EXPECT_EQ(r->op2, a);
  EXPECT_EQ(r->regs, 2);
  EXPECT_EQ(neg->ref_count, 0);
  EXPECT_EQ(a->ref_count, 1);
  EXPECT_FALSE(check_loads_exprs(neg));  // the released negation left the table

  tree_node *c = lod(Jdt, Mmt, -16, 4), *d = lod(Jdt, Mmt, -20, 4);
  tree_node *r2 = translate(bin(Uadd, Jdt, c, un(Uneg, Jdt, d)));
  EXPECT_EQ(r2->u.Opc, Usub);
  EXPECT_EQ(r2->op1, c);
  EXPECT_EQ(r2->op2, d);
}

TEST_F(TranslateRewrite, AddKeepsTheAddressOutermost) {
  tree_node *x = lod(Jdt, Mmt, -8, 4);
  tree_node *a = lda(Smt, 0);
  tree_node *r = translate(bin(Uadd, Adt, a, x));
  EXPECT_EQ(r->op1, x);
  EXPECT_EQ(r->op2, a);

  // (x + a) + y becomes (x + y) + a.
  tree_node *x2 = lod(Jdt, Mmt, -12, 4), *y2 = lod(Jdt, Mmt, -16, 4);
  tree_node *a2 = lda(Smt, 8);
  tree_node *inner = bin(Uadd, Adt, x2, a2);
  tree_node *r2 = translate(bin(Uadd, Adt, inner, y2));
  EXPECT_EQ(r2->op1, inner);
  EXPECT_EQ(r2->op2, a2);
  EXPECT_EQ(inner->op1, x2);
  EXPECT_EQ(inner->op2, y2);

  // x + (y + a) becomes (y + x) + a.
  tree_node *x3 = lod(Jdt, Mmt, -20, 4), *y3 = lod(Jdt, Mmt, -24, 4);
  tree_node *a3 = lda(Smt, 16);
  tree_node *inner3 = bin(Uadd, Adt, y3, a3);
  tree_node *r3 = translate(bin(Uadd, Adt, x3, inner3));
  EXPECT_EQ(r3->op1, inner3);
  EXPECT_EQ(r3->op2, a3);
  EXPECT_EQ(inner3->op1, y3);
  EXPECT_EQ(inner3->op2, x3);
}

// ---- other operators ----

TEST_F(TranslateRewrite, SquareOddAndIndexedAddressBecomeSimpleOperators) {
  tree_node *x = lod(Jdt, Mmt, -8, 4);
  tree_node *sq = translate(un(Usqr, Jdt, x));
  EXPECT_EQ(sq->u.Opc, Umpy);
  EXPECT_EQ(sq->op1, x);
  EXPECT_EQ(sq->op2, x);
  EXPECT_EQ(x->ref_count, 2);
  EXPECT_EQ(sq->regs, 1);

  tree_node *odd = translate(un(Uodd, Jdt, lod(Jdt, Mmt, -12, 4)));
  EXPECT_EQ(odd->u.Opc, Uand);
  EXPECT_EQ(odd->op2->u.Dtype, Ldt);
  EXPECT_EQ(ival(odd->op2), 1);

  Bcrec u = ins(Uilda, Adt, Mmt);
  u.offset = 24;
  u.Lexlev = 2;
  tree_node *ilda = build_u1(u, lod(Adt, Mmt, -16, 4));
  tree_node *r = translate(ilda);
  EXPECT_EQ(r->u.Opc, Uadd);
  EXPECT_EQ(r->u.Lexlev, 0);
  EXPECT_EQ(r->op2->u.Dtype, Jdt);
  EXPECT_EQ(ival(r->op2), 24);
  // An offset of 0 leaves only the address.
  u.offset = 0;
  tree_node *base = lod(Adt, Mmt, -20, 4);
  EXPECT_EQ(translate(build_u1(u, base)), base);
}

TEST_F(TranslateRewrite, RegisterNeed) {
  // Leaves: a memory load 1, a register load 0, integer constants 0,
  // floating ones 1.
  EXPECT_EQ(translate(lod(Jdt, Mmt, -8, 4))->regs, 1);
  EXPECT_EQ(translate(lod(Jdt, Rmt, 64, 4))->regs, 0);
  tree_node *real = rvalue(Rdt, "1.5");
  EXPECT_EQ(translate(real)->regs, 1);
  // Two operands needing 1 each: 2; 2 and 1: 2; a unary over a register: 1.
  tree_node *a = bin(Usub, Jdt, lod(Jdt, Mmt, -12, 4), lod(Jdt, Mmt, -16, 4));
  EXPECT_EQ(translate(a)->regs, 2);
  tree_node *b = bin(Uxor, Jdt, a, lod(Jdt, Mmt, -20, 4));
  EXPECT_EQ(translate(b)->regs, 2);
  EXPECT_EQ(translate(un(Unot, Jdt, lod(Jdt, Rmt, 68, 4)))->regs, 1);
}

TEST_F(TranslateRewrite, SqrtOfAnIntegerIsAnInternalError) {
  tree_node *n = un(Usqrt, Jdt, lod(Jdt, Mmt, -8, 4));
  EXPECT_EXIT(translate(n), ::testing::ExitedWithCode(1),
              "translate, line 769.*illegal data type for sqrt instruction");
  tree_node *ok = translate(un(Usqrt, Rdt, lod(Rdt, Mmt, -8, 8)));
  EXPECT_EQ(ok->u.Opc, Usqrt);
}

// ---- checks and jumps ----

TEST_F(TranslateRewrite, BoundChecksThatCannotFailAreDropped) {
  struct Case {
    Uopcode opc;
    int32_t bound, value;
    bool kept;
    Datatype dt, ct;  // the check's type, the constant's
  };
  // The constant is compared with the bound as the check compares at run
  // time: unsigned for Ldt and Kdt (0xffffffff is above 10), in 64 bits for
  // the 64-bit types, the constant widened by its own type.
  for (const Case &c : std::vector<Case>{{Uchkh, 10, 10, false, Jdt, Jdt},
                                         {Uchkh, 10, 11, true, Jdt, Jdt},
                                         {Uchkh, -1, -2, false, Jdt, Jdt},
                                         {Uchkl, 0, 0, false, Jdt, Jdt},
                                         {Uchkl, 0, -1, true, Jdt, Jdt},
                                         {Uchkl, -5, 3, false, Jdt, Jdt},
                                         {Uchkh, 10, -1, true, Ldt, Ldt},
                                         {Uchkl, 10, -1, false, Ldt, Ldt},
                                         {Uchkh, 10, -1, true, Kdt, Kdt},
                                         {Uchkh, 10, -1, false, Idt, Idt},
                                         {Uchkh, -1, -1, true, Idt, Kdt},
                                         {Uchkl, 0, -1, true, Idt, Idt},
                                         {Uchkl, 0, -1, false, Idt, Kdt}}) {
    SCOPED_TRACE(testing::Message() << opc_name[c.opc] << c.bound << " " << c.value);
    tree_node *n = un(c.opc, c.dt, ivalue(c.ct, c.value));
    n->u.I1 = c.bound;
    EXPECT_EQ(need_check_hl(n), c.kept);
    tree_node *r = translate(n);
    EXPECT_EQ(r->u.Opc, c.kept ? c.opc : Uldc);
  }
  // A variable is always checked, a set never.
  tree_node *v = un(Uchkh, Jdt, lod(Jdt, Mmt, -8, 4));
  EXPECT_TRUE(need_check_hl(v));
  EXPECT_EQ(translate(v)->regs, 1);
  tree_node *s = un(Uchkl, Sdt, ivalue(Jdt, -1));
  EXPECT_FALSE(need_check_hl(s));

  tree_node *nil_ok = translate(un(Uchkn, Adt, ivalue(Adt, 4096)));
  EXPECT_EQ(nil_ok->u.Opc, Uldc);
  tree_node *nil = un(Uchkn, Adt, ivalue(Adt, 0));
  EXPECT_EQ(translate(nil)->u.Opc, Uchkn);
}

TEST_F(TranslateRewrite, ConstantJumpsAndTraps) {
  tree_node *label = stmt(Ulab, 40);
  tree_node *f = build_2op(Ufjp, ivalue(Ldt, 0), label);
  f->u.Opc = Ufjp;
  f->u.I1 = 40;
  translate(f);
  EXPECT_EQ(f->u.Opc, Uujp);
  EXPECT_EQ(f->op1, nullptr);
  EXPECT_EQ(f->op2, label);

  tree_node *t = build_2op(Utjp, ivalue(Ldt, 0), label);
  t->u.Opc = Utjp;
  EXPECT_EQ(translate(t), t);
  EXPECT_EQ(t->u.Opc, Unop);  // deleted, still on the chain
  EXPECT_EQ(t->op1, nullptr);

  tree_node *t1 = build_2op(Utjp, ivalue(Ldt, 3), label);
  t1->u.Opc = Utjp;
  translate(t1);
  EXPECT_EQ(t1->u.Opc, Uujp);

  tree_node *trap0 = un(Uchkt, Ldt, ivalue(Ldt, 0));
  translate(trap0);
  EXPECT_EQ(trap0->u.Opc, Uchkt);  // fails at run time
  tree_node *trap1 = un(Uchkt, Ldt, ivalue(Ldt, 1));
  translate(trap1);
  EXPECT_EQ(trap1->u.Opc, Unop);
}

TEST_F(TranslateRewrite, IndirectJumpThroughALabelVariableBecomesDirect) {
  tree_node *label = stmt(Ulab, 50);
  tree_node *var = build_1op(Ucg2, label);
  var->u.Dtype = Gdt;
  tree_node *j = build_1op(Uijp, var);
  translate(j);
  EXPECT_EQ(j->u.Opc, Uujp);
  EXPECT_EQ(j->op1, nullptr);
  EXPECT_EQ(j->op2, label);
  EXPECT_EQ(label->u.Lexlev & 4, 4);  // taken as a label variable
  EXPECT_EQ(var->ref_count, 0);
}

// ---- conversions ----

TEST_F(TranslateRewrite, NarrowingALoadReadsTheRightBytes) {
  struct Case {
    bool little;
    Datatype from, to;
    int32_t bits, offset, length;
  };
  for (const Case &c : std::vector<Case>{{false, Jdt, Ldt, 16, -6, 2},
                                         {true, Jdt, Ldt, 16, -8, 2},
                                         {false, Jdt, Jdt, 8, -5, 1},
                                         {true, Ldt, Jdt, 8, -8, 1},
                                         {false, Ldt, Jdt, 32, -8, 4}}) {
    SCOPED_TRACE(testing::Message() << c.little << " " << c.bits);
    lsb_first = c.little;
    tree_node *x = lod(c.from, Mmt, -8, 4);
    tree_node *r = translate_cvtl(cvtl(c.to, c.bits, x));
    ASSERT_EQ(r->u.Opc, Ulod);
    EXPECT_NE(r, x);
    EXPECT_EQ(r->u.offset, c.offset);
    EXPECT_EQ(r->u.Length, c.length);
    EXPECT_EQ(r->u.Dtype, c.to);
    EXPECT_EQ(x->ref_count, 0);
  }
}

TEST_F(TranslateRewrite, NarrowingInAStatementDumpBigAndLittleEndian) {
  for (bool little : {false, true}) {
    initialize_tree();
    reset_translate();
    lsb_first = little;
    tree_node *x = lod(Jdt, Mmt, -8, 4);            // 1
    tree_node *c = cvtl(Ldt, 16, x);                // 2
    tree_node *s = str(Ldt, Mmt, -4, 4, c);         // 3; the narrower load is 4
    translate_tree(s);
    EXPECT_EQ(dump(s),
              std::string("     3\t  str dtype=L mtype=M lexlev=0 blockno=1 length=4 offset=-4 op1=4\n"
                          "     4\t   lod dtype=L mtype=M lexlev=0 blockno=1 length=2 offset=") +
                  (little ? "-8" : "-6") + " regs=1\n");
  }
}

TEST_F(TranslateRewrite, ConversionsOfValuesInRegistersUseShiftsOrAMask) {
  tree_node *x = lod(Jdt, Rmt, 64, 4);
  tree_node *r = translate_cvtl(cvtl(Ldt, 8, x));
  ASSERT_EQ(r->u.Opc, Uand);
  EXPECT_EQ(r->u.Dtype, Ldt);
  EXPECT_EQ(r->op1, x);
  EXPECT_EQ(r->op2->u.Dtype, Ldt);
  EXPECT_EQ(ival(r->op2), 255);

  tree_node *y = lod(Jdt, Rmt, 68, 4);
  tree_node *s = translate_cvtl(cvtl(Jdt, 8, y));
  ASSERT_EQ(s->u.Opc, Ushr);
  EXPECT_EQ(s->u.Dtype, Jdt);
  EXPECT_EQ(ival(s->op2), 24);
  ASSERT_EQ(s->op1->u.Opc, Ushl);
  EXPECT_EQ(s->op1->u.Dtype, Jdt);
  EXPECT_EQ(s->op1->op1, y);
  EXPECT_EQ(ival(s->op1->op2), 24);

  // A value already narrower stays as it is.
  tree_node *h = lod(Ldt, Mmt, -8, 2);
  EXPECT_EQ(translate_cvtl(cvtl(Jdt, 32, h)), h);
  // A sign-extended halfword widened to a 32-bit Ldt is masked: its upper
  // bits may be ones.
  tree_node *sh = lod(Jdt, Mmt, -12, 2);
  tree_node *m = translate_cvtl(cvtl(Ldt, 32, sh));
  ASSERT_EQ(m->u.Opc, Uand);
  EXPECT_EQ(ival(m->op2), -1);
  // A load of the full width and the same type, and widths of 64 and more.
  tree_node *w = lod(Jdt, Mmt, -16, 4);
  EXPECT_EQ(translate_cvtl(cvtl(Jdt, 32, w)), w);
  tree_node *big = lod(Jdt, Rmt, 72, 4);
  EXPECT_EQ(translate_cvtl(cvtl(Jdt, 64, big)), big);
  // A volatile load, or one used elsewhere too, is read whole.
  tree_node *v = lod(Jdt, Mmt, -20, 4);
  v->u.Lexlev = 1;
  EXPECT_EQ(translate_cvtl(cvtl(Ldt, 16, v))->u.Opc, Uand);
  tree_node *shared = lod(Jdt, Mmt, -24, 4);
  shared->ref_count = 2;
  EXPECT_EQ(translate_cvtl(cvtl(Ldt, 16, shared))->u.Opc, Uand);
}

TEST_F(TranslateRewrite, SixtyFourBitConversionsShiftTheWholeValue) {
  // Idt: sign extension from bit w - 1 of 64 bits; Kdt: the mask while it
  // fits a word, logical shifts beyond.
  struct Case {
    Datatype dt;
    int32_t bits;
    Uopcode top;
    int32_t operand;
  };
  for (const Case &c : std::vector<Case>{{Idt, 16, Ushr, 48},
                                         {Idt, 40, Ushr, 24},
                                         {Idt, 32, Ushr, 32},
                                         {Kdt, 16, Uand, 0xffff},
                                         {Kdt, 40, Ushr, 24}}) {
    SCOPED_TRACE(c.bits);
    tree_node *x = lod(c.dt, Rmt, 64, 8);
    tree_node *r = translate_cvtl(cvtl(c.dt, c.bits, x));
    EXPECT_EQ(r->u.Opc, c.top);
    EXPECT_EQ(r->u.Dtype, c.dt);
    EXPECT_EQ(ival(r->op2), c.operand);
    if (c.top == Ushr) {
      EXPECT_EQ(r->op1->u.Opc, Ushl);
      EXPECT_EQ(r->op1->u.Dtype, c.dt);
      EXPECT_EQ(ival(r->op1->op2), c.operand);
    }
  }
  // A 32-bit type keeps its value for any width above 32.
  tree_node *j = lod(Jdt, Rmt, 80, 4);
  EXPECT_EQ(translate_cvtl(cvtl(Jdt, 40, j)), j);
}

TEST_F(TranslateRewrite, ConversionOfAnIndirectLoadCopiesARegisterAddress) {
  tree_node *base = lod(Adt, Rmt, 64, 4);
  Bcrec u = ins(Uilod, Jdt, Mmt);
  u.offset = 8;
  u.Length = 4;
  tree_node *x = build_u1(u, base);
  tree_node *r = translate_cvtl(cvtl(Ldt, 8, x));
  ASSERT_EQ(r->u.Opc, Uilod);
  EXPECT_EQ(r->u.offset, 11);
  EXPECT_EQ(r->u.Length, 1);
  ASSERT_NE(r->op1, nullptr);
  EXPECT_NE(r->op1, base);  // a fresh register load
  EXPECT_EQ(r->op1->u.Mtype, Rmt);
  EXPECT_EQ(r->op1->u.offset, 64);
  EXPECT_EQ(base->ref_count, 0);

  tree_node *addr = lod(Adt, Mmt, -8, 4);
  tree_node *y = build_u1(u, addr);
  tree_node *r2 = translate_cvtl(cvtl(Ldt, 16, y));
  EXPECT_EQ(r2->op1, addr);  // shared
  EXPECT_EQ(addr->ref_count, 1);
  EXPECT_EQ(r2->u.offset, 10);
}

TEST_F(TranslateRewrite, ConversionCases) {
  // A constant folds.
  tree_node *k = translate(cvtl(Jdt, 8, ivalue(Jdt, 255)));
  ASSERT_EQ(k->u.Opc, Uldc);
  EXPECT_EQ(ival(k), -1);

  // A checked conversion stays, its operand translated.
  tree_node *x = lod(Jdt, Mmt, -8, 4);
  tree_node *checked = cvtl(Jdt, 8, x);
  checked->u.Lexlev = 2;
  EXPECT_EQ(translate(checked), checked);
  EXPECT_TRUE(x->visited);

  // An inner conversion of at least the same width is skipped.
  tree_node *y = lod(Jdt, Rmt, 64, 4);
  tree_node *r = translate(cvtl(Ldt, 8, cvtl(Ldt, 16, y)));
  ASSERT_EQ(r->u.Opc, Uand);
  EXPECT_EQ(r->op1, y);
  EXPECT_EQ(ival(r->op2), 255);

  // A checked inner conversion of the same width and type is kept alone;
  // a wider one keeps its check and is narrowed after it.
  tree_node *z = lod(Jdt, Mmt, -12, 4);
  tree_node *inner = cvtl(Jdt, 16, z);
  inner->u.Lexlev = 2;
  EXPECT_EQ(translate(cvtl(Jdt, 16, inner)), inner);
  tree_node *z2 = lod(Jdt, Mmt, -16, 4);
  tree_node *inner2 = cvtl(Jdt, 16, z2);
  inner2->u.Lexlev = 2;
  tree_node *narrowed = translate(cvtl(Jdt, 8, inner2));
  ASSERT_EQ(narrowed->u.Opc, Ushr);
  EXPECT_EQ(ival(narrowed->op2), 24);
  EXPECT_EQ(narrowed->op1->op1, inner2);
  tree_node *z3 = lod(Jdt, Mmt, -20, 4);
  tree_node *inner3 = cvtl(Ldt, 16, z3);
  inner3->u.Lexlev = 2;
  tree_node *resigned = translate(cvtl(Jdt, 16, inner3));
  ASSERT_EQ(resigned->u.Opc, Ushr);
  EXPECT_EQ(ival(resigned->op2), 16);
  EXPECT_EQ(resigned->op1->op1, inner3);

  // A narrower inner conversion already fits.
  tree_node *w = lod(Jdt, Rmt, 68, 4);
  tree_node *narrow = cvtl(Ldt, 8, w);
  tree_node *r2 = translate(cvtl(Jdt, 16, narrow));
  ASSERT_EQ(r2->u.Opc, Uand);
  EXPECT_EQ(ival(r2->op2), 255);
  // ... but a sign-extended one does not fit an unsigned wider field.
  tree_node *v = lod(Jdt, Rmt, 72, 4);
  tree_node *signed8 = cvtl(Jdt, 8, v);
  tree_node *r3 = translate(cvtl(Ldt, 16, signed8));
  ASSERT_EQ(r3->u.Opc, Uand);
  EXPECT_EQ(ival(r3->op2), 0xffff);
  EXPECT_EQ(r3->op1->u.Opc, Ushr);  // the inner conversion's shifts

  // A width below 1 names no conversion.
  EXPECT_EXIT(translate_cvtl(cvtl(Jdt, 0, lod(Jdt, Rmt, 76, 4))), ::testing::ExitedWithCode(1),
              "illegal conversion width");
}

// ---- stores ----

TEST_F(TranslateRewrite, StoresDropTheirOwnNarrowingConversion) {
  tree_node *x = lod(Jdt, Mmt, -8, 4);
  tree_node *s = str(Hdt, Mmt, -4, 2, cvtl(Hdt, 16, x));
  translate(s);
  EXPECT_EQ(s->op1, x);
  // Not a checked one, and not one of another width.
  tree_node *y = lod(Jdt, Mmt, -12, 4);
  tree_node *c = cvtl(Hdt, 16, y);
  c->u.Lexlev = 2;
  tree_node *s2 = str(Hdt, Mmt, -16, 2, c);
  translate(s2);
  EXPECT_EQ(s2->op1, c);

  // The indirect store keeps a checked conversion as well.
  tree_node *v = lod(Jdt, Mmt, -20, 4);
  tree_node *cv = cvtl(Jdt, 8, v);
  cv->u.Lexlev = 2;
  Bcrec u = ins(Uistr, Jdt);
  u.Length = 1;
  tree_node *is = build_u2(u, lod(Adt, Mmt, -24, 4), cv);
  translate(is);
  EXPECT_EQ(is->op2, cv);
  tree_node *plain = cvtl(Jdt, 8, lod(Jdt, Mmt, -28, 4));
  tree_node *is2 = build_u2(u, lod(Adt, Mmt, -32, 4), plain);
  tree_node *inner = plain->op1;
  translate(is2);
  EXPECT_EQ(is2->op2, inner);
}

TEST_F(TranslateRewrite, RegisterStoresOfNarrowValuesInLanguageThree) {
  source_language = 3;
  tree_node *x = lod(Jdt, Rmt, 68, 4);
  tree_node *s = str(Jdt, Rmt, 64, 1, x);
  translate(s);
  ASSERT_EQ(s->op1->u.Opc, Ushr);
  EXPECT_EQ(ival(s->op1->op2), 24);
  // Not when the value was a conversion already.
  tree_node *y = lod(Jdt, Rmt, 72, 4);
  tree_node *c = cvtl(Ldt, 16, y);
  tree_node *s2 = str(Ldt, Rmt, 76, 2, c);
  translate(s2);
  ASSERT_EQ(s2->op1->u.Opc, Uand);
  EXPECT_EQ(ival(s2->op1->op2), 0xffff);
}

TEST_F(TranslateRewrite, AStoreReferencedTwiceIsAnInternalError) {
  tree_node *s = str(Jdt, Mmt, -4, 4, ivalue(Jdt, 1));
  s->ref_count = 2;
  EXPECT_EXIT(translate(s), ::testing::ExitedWithCode(1), "store with more than one reference");
  Bcrec u = ins(Uisst, Jdt, Mmt);
  u.Length = 4;
  tree_node *i = build_u2(u, lda(Mmt, -8), ivalue(Jdt, 1));
  i->ref_count = 2;
  EXPECT_EXIT(translate(i), ::testing::ExitedWithCode(1), "store with more than one reference");
}

TEST_F(TranslateRewrite, IndirectAccessesFoldAConstantIntoTheDisplacement) {
  // p is a value kept for reuse: (p + 12) loads at displacement 12 from p.
  tree_node *p = translate(lod(Adt, Mmt, -8, 4));
  ASSERT_TRUE(check_loads_exprs(p));
  Bcrec u = ins(Uilod, Jdt, Mmt);
  u.offset = 4;
  u.Length = 4;
  tree_node *load = build_u1(u, bin(Uadd, Adt, lod(Adt, Mmt, -8, 4), ivalue(Jdt, 12)));
  tree_node *r = translate(load);
  EXPECT_EQ(r->op1, p);
  EXPECT_EQ(r->u.offset, 16);
  EXPECT_EQ(p->ref_count, 2);

  // Not with -nooffsetopt.
  nooffsetopt = true;
  tree_node *load2 = build_u1(u, bin(Uadd, Adt, lod(Adt, Mmt, -8, 4), ivalue(Jdt, 20)));
  tree_node *r2 = translate(load2);
  EXPECT_EQ(r2->op1->u.Opc, Uadd);
  EXPECT_EQ(r2->u.offset, 4);
}

// ---- sets ----

TEST_F(TranslateRewrite, LargeSetComparisonsOfDifferentLengthsAreAnInternalError) {
  tree_node *a = lod(Sdt, Mmt, -16, 8), *b = lod(Sdt, Mmt, -32, 12);
  tree_node *e = bin(Uequ, Sdt, a, b);
  EXPECT_EXIT(translate(e), ::testing::ExitedWithCode(1),
              "set comparison of sets of different lengths");
}

}  // namespace
