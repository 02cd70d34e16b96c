// Common subexpressions, reuse of loads and stored values, and virtual
// registers.  Expectations are worked out by hand from the merging rules.
#include <cstdint>
#include <vector>

#include "cse_free.h"
#include "frame.h"
#include "translate_support.h"

namespace {

using TranslateCse = TranslateTest;

tree_node *x_plus(int32_t k, int32_t offset = -8) {
  return TranslateTest::bin(Uadd, Jdt, TranslateTest::lod(Jdt, Mmt, offset, 4), ivalue(Jdt, k));
}

TEST_F(TranslateCse, EqualExpressionsShareOneNode) {
  tree_node *a = translate(x_plus(5));
  tree_node *b = translate(x_plus(5));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->ref_count, 2);
  EXPECT_EQ(a->op1->ref_count, 1);  // the second load was merged and released
  // A different constant or type is another expression.
  EXPECT_NE(translate(x_plus(6)), a);
  tree_node *c = bin(Uadd, Jdt, lod(Jdt, Mmt, -8, 4), ivalue(Jdt, 5));
  c->u.Lexlev = 2;  // overflow-checked
  EXPECT_NE(translate(c), a);
}

TEST_F(TranslateCse, ASharedNodeIsTranslatedOnceAndMergedOnItsSecondVisit) {
  tree_node *e = x_plus(5);
  e->ref_count = 2;  // two parents
  tree_node *first = translate(e);
  tree_node *op1 = e->op1;
  EXPECT_EQ(first, e);
  int32_t loads_before = load_count;
  EXPECT_EQ(translate(e), e);  // merged with itself; its operands are left alone
  EXPECT_EQ(e->op1, op1);
  EXPECT_EQ(op1->ref_count, 1);
  EXPECT_EQ(load_count, loads_before);
}

TEST_F(TranslateCse, NothingMergesWhileTheFlagIsRaised) {
  tree_node *outside = translate(x_plus(1));
  // Ucg1: its second operand is translated with the flag raised.
  tree_node *cond = bin(Ules, Ldt, lod(Jdt, Mmt, -12, 4), ivalue(Ldt, 32));
  tree_node *inside = x_plus(1);
  tree_node *g = bin(Ucg1, Ldt, cond, inside);
  translate(g);
  EXPECT_EQ(g->op2, inside);
  EXPECT_NE(g->op2, outside);
  EXPECT_NE(inside->op1, outside->op1);  // its load was not merged either
  EXPECT_EQ(no_cse_flag, 0);
  EXPECT_EQ(translate(x_plus(1)), outside);
}

TEST_F(TranslateCse, TheEleventhExpressionOfARegionIsNotEntered) {
  std::vector<tree_node *> e;
  for (int k = 1; k <= 11; ++k) e.push_back(translate(x_plus(k)));
  EXPECT_EQ(expr_count, reuse_table_size);
  // Equal to the tenth: merged; equal to the eleventh: a node of its own.
  EXPECT_EQ(translate(x_plus(10)), e[9]);
  tree_node *again = translate(x_plus(11));
  EXPECT_NE(again, e[10]);
  EXPECT_EQ(again->u.Opc, Uadd);
}

TEST_F(TranslateCse, AStoredValueIsReusedByALaterLoad) {
  tree_node *value = x_plus(3, -12);
  tree_node *s = str(Jdt, Mmt, -8, 4, value);
  translate(s);
  tree_node *v = s->op1;
  tree_node *load = lod(Jdt, Mmt, -8, 4);
  EXPECT_EQ(translate(load), v);
  EXPECT_EQ(v->ref_count, 2);
  EXPECT_EQ(load->ref_count, 0);

  // The value of a register variable can change without a store: a later
  // load of the location is a load.
  tree_node *r = lod(Jdt, Rmt, 64, 4);
  tree_node *s2 = str(Jdt, Mmt, -16, 4, r);
  translate(s2);
  tree_node *load2 = lod(Jdt, Mmt, -16, 4);
  EXPECT_EQ(translate(load2), load2);
  // Nor through an operator over one.
  tree_node *s3 = str(Jdt, Mmt, -20, 4, un(Uneg, Jdt, lod(Jdt, Rmt, 68, 4)));
  translate(s3);
  tree_node *load3 = lod(Jdt, Mmt, -20, 4);
  EXPECT_EQ(translate(load3), load3);
}

TEST_F(TranslateCse, ANarrowLoadOfAWiderStoreMatchesAtTheLowOrderEnd) {
  for (bool little : {false, true}) {
    SCOPED_TRACE(little);
    reset_translate();
    lsb_first = little;
    tree_node *value = lod(Jdt, Mmt, -20, 4);
    translate(str(Jdt, Mmt, -8, 4, value));
    // The halfword that holds the low-order bits: -6 big-endian, -8 little.
    tree_node *half = lod(Jdt, Mmt, little ? -8 : -6, 2);
    tree_node *r = translate(half);
    // The stored value, narrowed to 16 bits (here by shifts: the value is
    // shared, so it is not reloaded narrower).
    ASSERT_EQ(r->u.Opc, Ushr);
    EXPECT_EQ(ival(r->op2), 16);
    ASSERT_EQ(r->op1->u.Opc, Ushl);
    EXPECT_EQ(r->op1->op1, value);
    // The other halfword does not match.
    tree_node *other = lod(Jdt, Mmt, little ? -6 : -8, 2);
    EXPECT_EQ(translate(other), other);
  }
}

TEST_F(TranslateCse, AVolatileLoadIsNeverMergedOrEntered) {
  tree_node *plain = translate(lod(Jdt, Mmt, -8, 4));
  int32_t count = load_count;
  tree_node *v = lod(Jdt, Mmt, -8, 4);
  v->u.Lexlev = 1;
  EXPECT_EQ(translate(v), v);
  EXPECT_EQ(load_count, count);
  EXPECT_NE(v, plain);
  tree_node *v2 = lod(Jdt, Mmt, -8, 4);
  v2->u.Lexlev = 1;
  EXPECT_EQ(translate(v2), v2);
}

TEST_F(TranslateCse, LoadsThatAreNotFollowed) {
  // Register memory, temporaries-free areas other than M, P, S, A, sets
  // above 4 bytes and values above 8 bytes.
  for (tree_node *n : {lod(Jdt, Rmt, 64, 4), lod(Jdt, Zmt, 0, 4), lod(Sdt, Mmt, -16, 8),
                       lod(Mdt, Mmt, -32, 12)}) {
    int32_t count = load_count;
    EXPECT_EQ(translate(n), n);
    EXPECT_EQ(load_count, count);
  }
  translate(lod(Sdt, Mmt, -40, 4));
  EXPECT_EQ(load_count, 1);
}

TEST_F(TranslateCse, AStoreReplacesTheNewestOverlappingEntryAndClearsTheOthers) {
  tree_node *a = translate(lod(Jdt, Mmt, -8, 4));   // bytes -8..-5
  tree_node *b = translate(lod(Jdt, Mmt, -4, 4));   // bytes -4..-1
  tree_node *c = translate(lod(Jdt, Mmt, -16, 4));  // untouched
  ASSERT_EQ(load_count, 3);
  tree_node *s = str(Jdt, Mmt, -6, 4, lod(Jdt, Mmt, -40, 4));
  translate(s);
  // The store's own value load went in as the fourth entry; the store
  // took the newest overlapping entry (b's), a's entry was cleared.
  ASSERT_EQ(load_count, 4);
  EXPECT_EQ(loads[0], nullptr);
  EXPECT_EQ(loads[1], s);
  EXPECT_EQ(loads[2], c);
  EXPECT_FALSE(check_loads_exprs(a));
  EXPECT_FALSE(check_loads_exprs(b));
  // A later store fills the first free entry.
  tree_node *s2 = str(Jdt, Mmt, -100, 4, ivalue(Jdt, 1));
  translate(s2);
  EXPECT_EQ(loads[0], s2);
  EXPECT_EQ(load_count, 4);
}

TEST_F(TranslateCse, AStoreClearsStoredValuesThatReadItsLocation) {
  // y := x; then x := 1: the entry for y holds an expression of x.
  tree_node *sy = str(Jdt, Mmt, -12, 4, x_plus(2, -8));
  translate(sy);
  ASSERT_TRUE(check_loads_exprs(sy));
  translate(str(Jdt, Mmt, -8, 4, ivalue(Jdt, 1)));
  EXPECT_FALSE(check_loads_exprs(sy));
  tree_node *y = lod(Jdt, Mmt, -12, 4);
  EXPECT_EQ(translate(y), y);
}

TEST_F(TranslateCse, AnIndirectLoadAfterAnIndirectStoreToTheSameAddressTakesTheValue) {
  tree_node *addr = lod(Adt, Mmt, -8, 4);
  tree_node *value = x_plus(7, -12);
  Bcrec u = ins(Uistr, Jdt);
  u.offset = 4;
  u.Length = 4;
  tree_node *st = build_u2(u, addr, value);
  translate(st);
  EXPECT_EQ(expr_count, 1);
  EXPECT_EQ(exprs[0], st);
  EXPECT_EQ(load_count, 0);

  Bcrec l = ins(Uilod, Jdt);
  l.offset = 4;
  l.Length = 4;
  tree_node *ld = build_u1(l, dup(addr));
  EXPECT_EQ(translate(ld), st->op2);
  // Another displacement or length reads something else.
  l.offset = 8;
  tree_node *ld2 = build_u1(l, dup(addr));
  EXPECT_EQ(translate(ld2), ld2);
  // A direct store forgets the indirect ones.
  translate(str(Jdt, Mmt, -60, 4, ivalue(Jdt, 0)));
  for (int32_t i = 0; i < expr_count; ++i) {
    const tree_node *e = exprs[i];
    EXPECT_TRUE(e == nullptr || (e->u.Opc != Uistr && e->u.Opc != Uilod));
  }
}

TEST_F(TranslateCse, ReleasingANodeDropsItFromTheTables) {
  tree_node *e = translate(x_plus(9));
  tree_node *l = e->op1;
  ASSERT_TRUE(check_loads_exprs(e));
  ASSERT_TRUE(check_loads_exprs(l));
  free_tree_and_cse(e);
  EXPECT_FALSE(check_loads_exprs(e));
  EXPECT_FALSE(check_loads_exprs(l));
  // A node still referenced elsewhere stays.
  tree_node *f = translate(x_plus(10));
  dup(f);
  free_tree_and_cse(f);
  EXPECT_TRUE(check_loads_exprs(f));
}

TEST_F(TranslateCse, ConstantEquality) {
  EXPECT_TRUE(const_equ(ivalue(Jdt, 4), ivalue(Jdt, 4)));
  EXPECT_FALSE(const_equ(ivalue(Jdt, 4), ivalue(Ldt, 4)));
  EXPECT_FALSE(const_equ(ivalue(Jdt, 4), ivalue(Jdt, 5)));
  EXPECT_FALSE(const_equ(ivalue(Idt, 4), ivalue(Idt, 4)));  // 64-bit constants are not compared
  EXPECT_TRUE(const_equ(rvalue(Rdt, "2.5"), rvalue(Rdt, "2.5")));
  EXPECT_FALSE(const_equ(rvalue(Rdt, "2.5"), rvalue(Rdt, "2.7")));
  EXPECT_FALSE(const_equ(rvalue(Rdt, "2.5"), rvalue(Qdt, "2.5")));
  EXPECT_FALSE(const_equ(lod(Jdt, Mmt, 0, 4), lod(Jdt, Mmt, 0, 4)));
}

TEST_F(TranslateCse, OperatorsMergeByTheirOwnFields) {
  tree_node *x = lod(Jdt, Rmt, 64, 4);
  auto with = [&](Uopcode opc, auto set) {
    tree_node *n = un(opc, Jdt, x);
    set(n->u);
    return n;
  };
  // Uchkh: the bound counts.
  tree_node *h1 = with(Uchkh, [](Bcrec &u) { u.I1 = 10; });
  tree_node *h2 = with(Uchkh, [](Bcrec &u) { u.I1 = 11; });
  EXPECT_FALSE(cse_equ(h1, h2));
  // Uneg: the attributes count; Unot: they do not.
  tree_node *n1 = with(Uneg, [](Bcrec &u) { u.Lexlev = 2; });
  tree_node *n2 = with(Uneg, [](Bcrec &) {});
  EXPECT_FALSE(cse_equ(n1, n2));
  tree_node *t1 = with(Unot, [](Bcrec &u) { u.Lexlev = 2; });
  tree_node *t2 = with(Unot, [](Bcrec &) {});
  EXPECT_TRUE(cse_equ(t1, t2));
  // Ucvt: the source type counts.
  tree_node *c1 = with(Ucvt, [](Bcrec &u) { u.Dtype2 = Ldt; });
  tree_node *c2 = with(Ucvt, [](Bcrec &u) { u.Dtype2 = Hdt; });
  EXPECT_FALSE(cse_equ(c1, c2));
  // Ulda: the location; Ulca: never.
  EXPECT_TRUE(cse_equ(lda(Mmt, -8), lda(Mmt, -8)));
  EXPECT_FALSE(cse_equ(lda(Mmt, -8), lda(Mmt, -8, 4, 2)));
  tree_node *s1 = build_op(Ulca), *s2 = build_op(Ulca);
  EXPECT_FALSE(cse_equ(s1, s2));
  EXPECT_TRUE(cse_equ(s1, s1));
  // Operands compare by identity.
  EXPECT_FALSE(cse_equ(un(Unot, Jdt, lod(Jdt, Rmt, 64, 4)), un(Unot, Jdt, lod(Jdt, Rmt, 64, 4))));
  // An opcode that is not an expression is an internal error.
  tree_node *p = str(Jdt, Mmt, 0, 4, x), *q = str(Jdt, Mmt, 0, 4, x);
  EXPECT_EXIT(cse_equ(p, q), ::testing::ExitedWithCode(1), "translate, line 1953.*illegal u-code");
}

TEST_F(TranslateCse, WhatAnExpressionReads) {
  tree_node *s = str(Jdt, Mmt, -8, 4, ivalue(Jdt, 0));
  EXPECT_TRUE(uses(lod(Jdt, Mmt, -6, 2), s));
  EXPECT_FALSE(uses(lod(Jdt, Mmt, -4, 4), s));
  EXPECT_FALSE(uses(lod(Jdt, Pmt, -8, 4), s));
  EXPECT_FALSE(uses(lod(Jdt, Mmt, -8, 4, 2), s));  // another block
  EXPECT_TRUE(uses(bin(Umpy, Jdt, ivalue(Jdt, 3), un(Uneg, Jdt, lod(Jdt, Mmt, -8, 4))), s));
  EXPECT_FALSE(uses(bin(Umpy, Jdt, lda(Mmt, -8), ivalue(Jdt, 3)), s));
  // An indirect load is judged by its address alone.
  Bcrec u = ins(Uilod, Jdt, Mmt);
  EXPECT_FALSE(uses(build_u1(u, lda(Mmt, -8)), s));
  EXPECT_TRUE(uses(build_u1(u, lod(Adt, Mmt, -8, 4)), s));
  EXPECT_EXIT(uses(build_op(Umst), s), ::testing::ExitedWithCode(1),
              "translate, line 2320.*illegal u-code");
}

// Merged subexpressions make a graph: 64 sums each adding the one before to
// itself stand for 2^64 paths to the loads at the bottom, which a walk as a
// tree would never finish.  Past its first few thousand nodes the walk looks
// at each node once, and still finds a load that sits after the shared part.
TEST_F(TranslateCse, WhatASharedExpressionReads) {
  tree_node *s = str(Jdt, Mmt, -8, 4, ivalue(Jdt, 0));
  tree_node *e = lod(Jdt, Mmt, -16, 4);
  for (int k = 0; k < 64; ++k) e = bin(Uadd, Jdt, e, e);
  EXPECT_FALSE(uses(e, s));
  EXPECT_TRUE(uses(bin(Usub, Jdt, e, lod(Jdt, Mmt, -8, 4)), s));
  EXPECT_TRUE(uses(bin(Usub, Jdt, lod(Jdt, Mmt, -8, 4), e), s));
  tree_node *reads = lod(Jdt, Mmt, -8, 4);
  for (int k = 0; k < 64; ++k) reads = bin(Uadd, Jdt, reads, reads);
  EXPECT_TRUE(uses(reads, s));
}

// ---- virtual registers ----

TEST_F(TranslateCse, ReferencesToAVirtualRegisterBecomeRegisterReferences) {
  begin_procedure();
  tree_node *v = vreg(Jdt, Mmt, -8, 4);
  translate(v);
  ASSERT_EQ(vreg_count, 1);
  EXPECT_EQ(v->u.offset2, 16);  // the first register of the leaf range
  EXPECT_EQ(v->ref_count2, 0);
  tree_node *l = lod(Jdt, Mmt, -8, 4);
  translate(l);
  EXPECT_EQ(l->u.Mtype, Rmt);
  EXPECT_EQ(l->u.offset, 16);
  EXPECT_EQ(l->regs, 0);
  EXPECT_EQ(v->ref_count2, 1);
  tree_node *s = str(Jdt, Mmt, -8, 4, ivalue(Jdt, 4));
  translate(s);
  EXPECT_EQ(s->u.Mtype, Rmt);
  EXPECT_EQ(s->u.offset, 16);
  EXPECT_EQ(v->ref_count2, 1);  // raised once only
  // A test that changes nothing.
  tree_node *t = lod(Jdt, Mmt, -8, 4);
  EXPECT_TRUE(check_vreg(t, true));
  EXPECT_EQ(t->u.Mtype, Mmt);
  EXPECT_FALSE(check_vreg(lod(Jdt, Mmt, -12, 4), true));
  // -O2 and above: references are left alone.
  ignore_vreg = true;
  tree_node *o = lod(Jdt, Mmt, -8, 4);
  translate(o);
  EXPECT_EQ(o->u.Mtype, Mmt);
}

TEST_F(TranslateCse, AReferenceThatDoesNotFitItsVirtualRegisterIsAnInternalError) {
  begin_procedure();
  translate(vreg(Jdt, Mmt, -8, 4));
  EXPECT_EXIT(translate(lod(Hdt, Mmt, -6, 2)), ::testing::ExitedWithCode(1),
              "translate, line 2083.*offset/length mismatch between vreg and reference");
  EXPECT_EXIT(translate(lod(Jdt, Pmt, -8, 4)), ::testing::ExitedWithCode(1),
              "translate, line 2078.*attempt to access undefined memory location");
}

TEST_F(TranslateCse, VirtualRegisterAssignment) {
  begin_procedure();
  // Leaf ranges with four argument registers and six temporaries: integer
  // registers 4..13 (offsets 16..52), floating pairs from $f12 (176).
  EXPECT_EQ(vreg_offset, 16);
  EXPECT_EQ(max_vreg_offset, 56);
  EXPECT_EQ(fp_vreg_offset, 176);
  EXPECT_EQ(max_fp_vreg_offset, 208);

  tree_node *d = vreg(Rdt, Mmt, -16, 8);
  assign_vreg(d, true);
  EXPECT_EQ(d->u.offset2, 176);
  EXPECT_EQ(fp_vreg_offset, 184);
  // Too long for a register: stays in memory.
  tree_node *wide = vreg(Jdt, Mmt, -24, 8);
  assign_vreg(wide, true);
  EXPECT_EQ(wide->u.offset2, -1);
  // 64-bit integers only with the 64-bit opcodes, in two registers.
  tree_node *i64 = vreg(Idt, Mmt, -32, 8);
  assign_vreg(i64, true);
  EXPECT_EQ(i64->u.offset2, -1);
  opcode_arch = 1;
  assign_vreg(i64, true);
  EXPECT_EQ(i64->u.offset2, 16);
  EXPECT_EQ(vreg_offset, 24);
  // Types without registers.
  EXPECT_EXIT(assign_vreg(vreg(Xdt, Mmt, -48, 16), true), ::testing::ExitedWithCode(1),
              "translate, line 2175.*extended float not yet supported");
  EXPECT_EXIT(assign_vreg(vreg(Pdt, Mmt, -48, 4), true), ::testing::ExitedWithCode(1),
              "translate, line 2205.*illegal vreg type");
}

TEST_F(TranslateCse, RegisterThirteenStaysFreeWhenItMayBeTheFramePointer) {
  begin_procedure();
  use_real_fp_for_proc = true;
  vreg_offset = 48;
  tree_node *a = vreg(Jdt, Mmt, -8, 4), *b = vreg(Jdt, Mmt, -12, 4);
  assign_vreg(a, true);
  EXPECT_EQ(a->u.offset2, 48);
  EXPECT_EQ(vreg_offset, 56);  // 52 skipped
  max_vreg_offset = 64;
  assign_vreg(b, true);
  EXPECT_EQ(b->u.offset2, 56);
  // Without a frame pointer 52 is handed out.
  use_real_fp_for_proc = false;
  vreg_offset = 48;
  tree_node *c = vreg(Jdt, Mmt, -16, 4);
  assign_vreg(c, true);
  EXPECT_EQ(vreg_offset, 52);
}

TEST_F(TranslateCse, TheVirtualRegisterTableTakesNoMoreThanTwentyEight) {
  begin_procedure();
  max_vreg_offset = 1000;  // ranges that would allow more
  std::vector<tree_node *> v;
  for (int k = 0; k < 30; ++k) {
    v.push_back(vreg(Jdt, Mmt, -4 - 4 * k, 4));
    assign_vreg(v.back(), false);
  }
  EXPECT_EQ(vreg_count, vreg_table_size);
  EXPECT_EQ(v[27]->u.offset2, 16 + 4 * 27);
  EXPECT_EQ(v[28]->u.offset2, -1);
  EXPECT_EQ(v[29]->u.offset2, -1);
  // References to those stay memory references.
  tree_node *l = lod(Jdt, Mmt, -4 - 4 * 29, 4);
  translate(l);
  EXPECT_EQ(l->u.Mtype, Mmt);
}

TEST_F(TranslateCse, ArgumentAreaLoadsReadTheArgumentRegister) {
  begin_procedure();
  Bcrec m = ins(Umst);
  tree_node *mst = build_u(m);
  Bcrec p = ins(Upar, Jdt, Amt);
  p.offset = 4;
  p.Length = 4;
  tree_node *par = build_u1(p, ivalue(Jdt, 1));
  Bcrec c = ins(Ucup, Jdt);
  tree_node *cup = build_u(c);
  chain({mst, par, cup});
  map_pars_to_regs(mst, -1);
  tree_node *a = lod(Jdt, Amt, 4, 4);
  check_reg(a);
  EXPECT_EQ(a->u.Mtype, Rmt);
  EXPECT_EQ(a->u.offset, 20);
  tree_node *b = lod(Jdt, Amt, 8, 4);  // word 2 is not passed in a register
  check_reg(b);
  EXPECT_EQ(b->u.Mtype, Amt);
  EXPECT_TRUE(is_reg(lod(Jdt, Amt, 4, 4)));
  EXPECT_FALSE(is_reg(lod(Jdt, Smt, 4, 4)));
  EXPECT_EXIT(check_reg(lod(Jdt, Tmt, 0, 4)), ::testing::ExitedWithCode(1), "Assertion failed");
}

}  // namespace
