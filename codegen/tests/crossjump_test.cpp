// Cross jumping and branch-condition matching.
#include "crossjump.h"
#include "flow_support.h"
#include "labelopt.h"

namespace {

using namespace flowtest;

class CrossJumpTest : public FlowTest {
 protected:
  static tree_node *konst(int32_t v) { return ivalue(Jdt, v); }
  // x + y of the variables at 40 and 44.
  static tree_node *sum() { return bin(Uadd, lod(40), lod(44)); }
  static tree_node *cmp(Uopcode opc, Datatype t = Jdt) { return bin(opc, lod(40, t), lod(44, t), t); }
};

TEST_F(CrossJumpTest, StoreBeforeAJumpMeetsTheSameStoreBeforeItsTarget) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  tree_node *f = c.add(jump(Ufjp, l1, lod(0)));
  tree_node *gone = c.add(str(8, sum()));
  tree_node *j = c.add(jump(Uujp, l2));
  c.add(l1);
  tree_node *other = c.add(str(16, konst(3)));
  tree_node *kept = c.add(str(8, sum()));
  c.add(l2);
  c.add(str(20, konst(4)));
  c.add(op(Uend));

  cross_jump(c.head);
  // The first store and the jump go; a jump to a new label (32, the first
  // label number handed out) before the second store takes their place.
  EXPECT_EQ(listing(c.head),
            "ent\nfjp L1\nujp L32\nlab 1\nstr 16\nlab 32\nstr 8\nlab 2\nstr 20\nend\n");
  EXPECT_EQ(gone->u.Opc, Unop);
  EXPECT_EQ(j->u.Opc, Unop);
  EXPECT_EQ(f->next->u.Opc, Uujp);
  EXPECT_EQ(other->next->u.Opc, Ulab);
  EXPECT_EQ(other->next->next, kept);
  EXPECT_EQ(f->next->op2, other->next);
  EXPECT_TRUE(links_consistent(c.head));
}

TEST_F(CrossJumpTest, LabelsInTheCodeThatGoesMoveToTheCopyThatStays) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  tree_node *l5 = label(5);
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(l5);
  c.add(str(8, sum()));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(str(16, konst(3)));
  c.add(str(8, sum()));
  c.add(l2);
  c.add(jump(Ufjp, l5, lod(4)));
  c.add(op(Uend));

  cross_jump(c.head);
  EXPECT_EQ(listing(c.head),
            "ent\nfjp L1\nujp L32\nlab 1\nstr 16\nlab 32\nlab 5\nstr 8\nlab 2\nfjp L5\nend\n");
  EXPECT_TRUE(links_consistent(c.head));
}

TEST_F(CrossJumpTest, OneStatementLoopIsLeftAlone) {
  Chain c;
  tree_node *l1 = label(1);
  c.add(op(Uent));
  c.add(str(8, sum()));
  c.add(l1);
  c.add(jump(Uujp, l1));
  c.add(op(Uend));
  std::string before = listing(c.head);
  cross_jump(c.head);
  EXPECT_EQ(listing(c.head), before);
}

// The code before a jump that runs into the jump's own target: the kept
// copy becomes the loop, the target label stays where it is.
TEST_F(CrossJumpTest, CodeRunningIntoItsOwnTarget) {
  Chain c;
  tree_node *l1 = label(1);
  c.add(op(Uent));
  c.add(str(4, konst(1)));
  c.add(str(8, sum()));
  c.add(l1);
  c.add(str(8, sum()));
  c.add(jump(Uujp, l1));
  c.add(op(Uend));
  cross_jump(c.head);
  EXPECT_EQ(listing(c.head), "ent\nstr 4\nlab 32\nstr 8\nlab 1\nujp L32\nend\n");
  EXPECT_TRUE(links_consistent(c.head));
}

// b1 and b2 stand just before each other's target; the code before b1
// matches the code before b2.
struct BranchPair {
  Chain c;
  tree_node *b1, *b2, *l1, *l2;
};

BranchPair branch_pair(Uopcode br1, tree_node *c1, Uopcode br2, tree_node *c2,
                       tree_node *s1 = nullptr, tree_node *s2 = nullptr) {
  BranchPair p;
  p.l1 = label(1);
  p.l2 = label(2);
  p.c.add(op(Uent));
  p.c.add(str(0, ivalue(Jdt, 1)));
  p.c.add(s1 != nullptr ? s1 : str(4, bin(Uadd, lod(48), ivalue(Jdt, 1))));
  p.b1 = p.c.add(jump(br1, p.l1, c1));
  p.c.add(p.l2);
  p.c.add(str(12, ivalue(Jdt, 2)));
  p.c.add(s2 != nullptr ? s2 : str(4, bin(Uadd, lod(48), ivalue(Jdt, 1))));
  p.b2 = p.c.add(jump(br2, p.l2, c2));
  p.c.add(p.l1);
  p.c.add(str(20, ivalue(Jdt, 3)));
  p.c.add(op(Uend));
  return p;
}

TEST_F(CrossJumpTest, ComplementaryBranchesMatch) {
  BranchPair p = branch_pair(Ufjp, cmp(Ules), Ufjp, cmp(Ugeq));
  EXPECT_EQ(find_br(p.b1), p.b2);
  EXPECT_EQ(find_br(p.b2), p.b1);
  cross_jump(p.c.head);
  EXPECT_EQ(listing(p.c.head),
            "ent\nstr 0\nujp L32\nlab 2\nstr 12\nlab 32\nstr 4\nfjp L2\nlab 1\nstr 20\nend\n");
  EXPECT_EQ(p.b1->u.Opc, Unop);
  EXPECT_TRUE(links_consistent(p.c.head));
}

TEST_F(CrossJumpTest, BranchConditionRules) {
  struct Case {
    Uopcode br1;
    Uopcode cmp1;
    Datatype t1;
    Uopcode br2;
    Uopcode cmp2;
    Datatype t2;
    bool match;
  } cases[] = {
      {Ufjp, Ules, Jdt, Ufjp, Ugeq, Jdt, true},   // inverse tests, same branch
      {Utjp, Uequ, Jdt, Utjp, Uneq, Jdt, true},
      {Ufjp, Ugrt, Jdt, Utjp, Ugrt, Jdt, true},   // same test, opposite branches
      {Ufjp, Ules, Jdt, Ufjp, Ules, Jdt, false},  // same test, same branch
      {Ufjp, Ules, Jdt, Utjp, Ugeq, Jdt, false},  // inverse tests, opposite branches
      // A signed and an unsigned test are not complementary.
      {Ufjp, Ules, Jdt, Ufjp, Ugeq, Ldt, false},
      // Nor are a floating comparison and its inverse (a NaN fails both).
      {Ufjp, Ules, Rdt, Ufjp, Ugeq, Rdt, false},
      {Ufjp, Ules, Rdt, Utjp, Ules, Rdt, true},
  };
  for (const Case &k : cases) {
    tree_node *c1 = cmp(k.cmp1, k.t1);
    tree_node *c2 = cmp(k.cmp2, k.t2);
    tree_node *b1 = jump(k.br1, nullptr, c1);
    tree_node *b2 = jump(k.br2, nullptr, c2);
    EXPECT_EQ(cmp_br(b1, b2), k.match)
        << opc_name[k.br1] << opc_name[k.cmp1] << " / " << opc_name[k.br2] << opc_name[k.cmp2];
  }
  // Conditions that are not comparisons match under opposite branches only.
  tree_node *x = lod(0);
  EXPECT_TRUE(cmp_br(jump(Ufjp, nullptr, x), jump(Utjp, nullptr, lod(0))));
  EXPECT_FALSE(cmp_br(jump(Ufjp, nullptr, lod(0)), jump(Ufjp, nullptr, lod(0))));
}

TEST_F(CrossJumpTest, SameTestSameBranchIsLeftAlone) {
  BranchPair p = branch_pair(Ufjp, cmp(Ules), Ufjp, cmp(Ules));
  std::string before = listing(p.c.head);
  cross_jump(p.c.head);
  EXPECT_EQ(listing(p.c.head), before);
}

TEST_F(CrossJumpTest, TooLittleToGainIsLeftAlone) {
  // Register loads and stores and zero constants are not paid for.
  auto reg_cmp = [](Uopcode opc) { return bin(opc, lod(8, Jdt, Rmt), ivalue(Jdt, 0)); };
  auto reg_store = [] { return str(12, ivalue(Jdt, 0), Jdt, Rmt); };
  BranchPair p = branch_pair(Ufjp, reg_cmp(Ules), Ufjp, reg_cmp(Ugeq), reg_store(), reg_store());
  std::string before = listing(p.c.head);
  match_conds(p.b1);
  EXPECT_LT(pay, 3);
  EXPECT_EQ(listing(p.c.head), before);
}

TEST_F(CrossJumpTest, NodeUsedOutsideTheComparedCodeStopsTheMatch) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  tree_node *shared = sum();
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(str(8, sum()));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(str(16, konst(3)));
  c.add(str(8, shared));
  c.add(l2);
  c.add(str(24, dup(shared)));
  c.add(op(Uend));
  std::string before = listing(c.head);
  cross_jump(c.head);
  EXPECT_EQ(listing(c.head), before);
}

TEST_F(CrossJumpTest, BranchesToDifferentRunsOfLabelsFailTheStrictWalk) {
  for (bool same_run : {false, true}) {
    Chain c;
    tree_node *l1 = label(1);
    tree_node *l2 = label(2);
    tree_node *la = label(10);
    tree_node *lb = label(11);
    c.add(op(Uent));
    c.add(jump(Ufjp, l1, lod(0)));
    c.add(jump(Ufjp, la, lod(4)));
    c.add(jump(Uujp, l2));
    c.add(l1);
    c.add(str(16, konst(3)));
    c.add(jump(Ufjp, lb, lod(4)));
    c.add(l2);
    c.add(str(20, konst(4)));
    c.add(la);
    if (!same_run) c.add(str(24, konst(5)));
    c.add(lb);
    c.add(str(28, konst(6)));
    c.add(op(Uend));
    std::string before = listing(c.head);
    cross_jump(c.head);
    if (same_run) {
      EXPECT_NE(listing(c.head), before);
      EXPECT_EQ(listing(c.head),
                "ent\nfjp L1\nujp L32\nlab 1\nstr 16\nlab 32\nfjp L11\nlab 2\nstr 20\nlab 10\n"
                "lab 11\nstr 28\nend\n");
    } else {
      EXPECT_EQ(listing(c.head), before);
    }
  }
}

TEST_F(CrossJumpTest, LoopMarkersAreNeverEqual) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(op(Ulbdy));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(op(Ulbdy));
  c.add(l2);
  c.add(op(Uend));
  std::string before = listing(c.head);
  cross_jump(c.head);
  EXPECT_EQ(listing(c.head), before);
  EXPECT_FALSE(cmp_tree(op(Ulbdy), op(Ulbdy)));
}

TEST_F(CrossJumpTest, CompareRules) {
  pay = 0;
  EXPECT_TRUE(cmp_tree(str(8, sum()), str(8, sum())));
  EXPECT_EQ(pay, 4);  // the store, the add, two loads
  pay = 0;
  EXPECT_FALSE(cmp_tree(str(8, sum()), str(12, sum())));
  EXPECT_EQ(pay, 1);  // counted although it failed
  pay = 0;
  EXPECT_TRUE(cmp_tree(ivalue(Jdt, 0), ivalue(Jdt, 0)));
  EXPECT_TRUE(cmp_tree(lod(0, Jdt, Rmt), lod(0, Jdt, Rmt)));
  EXPECT_EQ(pay, 0);
  EXPECT_FALSE(cmp_tree(ivalue(Jdt, 1), ivalue(Ldt, 1)));
  tree_node *n = lod(0);
  pay = 0;
  EXPECT_TRUE(cmp_tree(n, n));
  EXPECT_EQ(pay, 0);
  EXPECT_EQ(n->ref_count2, 2);
  // Floating constants compare their texts.
  tree_node *r1 = rvalue(Rdt, "1.5");
  tree_node *r2 = rvalue(Rdt, "1.5");
  tree_node *r3 = rvalue(Rdt, "2.5");
  EXPECT_TRUE(cmp_const(r1, r2));
  EXPECT_FALSE(cmp_const(r1, r3));
  // Jumps: the condition only; two labels are always equal here.
  EXPECT_TRUE(cmp_tree(jump(Uujp, label(1)), jump(Uujp, label(2))));
  EXPECT_TRUE(cmp_tree(jump(Ufjp, label(1), lod(0)), jump(Ufjp, label(2), lod(0))));
  // Operators with no rule of their own are simply not equal.
  EXPECT_FALSE(cmp_tree(bin(Usqrt, lod(0, Rdt), nullptr, Rdt), bin(Usqrt, lod(0, Rdt), nullptr, Rdt)));
  EXPECT_FALSE(cmp_tree(op(Urpar), op(Urpar)));
}

// Traps: the code (which tells the kind of fault, and so the signal) is
// compared with the condition; floating compare-and-trap statements have
// a rule of their own rather than being unknown operators.
TEST_F(CrossJumpTest, TrapsCompareTheirTrapCodes) {
  auto chkt = [](int32_t code) {
    tree_node *t = build_1op(Uchkt, bin(Uneq, lod(40), konst(5)));
    t->u.I1 = code;
    return t;
  };
  auto tp = [](Uopcode opc, int32_t code, Datatype t = Rdt) {
    tree_node *n = bin(opc, lod(40, t), lod(44, t), t);
    n->u.I1 = code;
    return n;
  };
  EXPECT_TRUE(cmp_tree(chkt(7), chkt(7)));
  EXPECT_FALSE(cmp_tree(chkt(7), chkt(9)));
  EXPECT_TRUE(cmp_tree(tp(Utpeq, 7), tp(Utpeq, 7)));
  EXPECT_FALSE(cmp_tree(tp(Utpeq, 7), tp(Utpeq, 6)));
  EXPECT_FALSE(cmp_tree(tp(Utplt, 7), tp(Utple, 7)));
  EXPECT_FALSE(cmp_tree(tp(Utpge, 7, Rdt), tp(Utpge, 7, Qdt)));
  tree_node *a = tp(Utpne, 7);
  tree_node *b = tp(Utpne, 7);
  ASSERT_TRUE(cmp_tree(a, b));
  EXPECT_TRUE(cmp_tree_again(a, b));

  // Two arms that end in the same check with different trap codes.
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(str(8, sum()));
  c.add(chkt(7));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(str(8, sum()));
  c.add(chkt(9));
  c.add(l2);
  c.add(op(Uend));
  std::string before = listing(c.head);
  cross_jump(c.head);
  EXPECT_EQ(listing(c.head), before);
}

TEST_F(CrossJumpTest, StrictCheckWantsEveryUseCompared) {
  tree_node *a = str(8, sum());
  tree_node *b = str(8, sum());
  ASSERT_TRUE(cmp_tree(a, b));
  EXPECT_TRUE(cmp_tree_again(a, b));
  // Compared once more, b's count no longer matches its uses.
  ASSERT_TRUE(cmp_tree(a, b));
  EXPECT_FALSE(cmp_tree_again(a, b));
  // Labels: the same run of labels.
  Chain c;
  tree_node *l1 = c.add(label(1));
  tree_node *l2 = c.add(label(2));
  c.add(op(Unop));
  tree_node *l3 = c.add(label(3));
  EXPECT_TRUE(cmp_tree_again(l1, l2));
  EXPECT_TRUE(cmp_tree_again(l2, l2));
  EXPECT_FALSE(cmp_tree_again(l2, l1));
  EXPECT_FALSE(cmp_tree_again(l2, l3));
}

TEST_F(CrossJumpTest, UnknownOperatorsAreInternalErrors) {
  EXPECT_EXIT(cmp_tree(op(Ufsym), op(Ufsym)), ::testing::ExitedWithCode(1),
              "loop_header, line 235\n                unknown u-code\n");
  tree_node *b = op(Ufsym);
  b->ref_count2 = 1;  // every use compared: the check reaches the operator
  EXPECT_EXIT(cmp_tree_again(op(Ufsym), b), ::testing::ExitedWithCode(1),
              "loop_header, line 287\n                unknown u-code\n");
}

TEST_F(CrossJumpTest, ChainHelpers) {
  Chain c;
  tree_node *a = c.add(str(0, konst(1)));
  tree_node *l = c.add(label(1));
  c.add(op(Ucomm));
  c.add(op(Uloc));
  tree_node *b = c.add(str(4, konst(2)));
  EXPECT_EQ(get_prior_stm(b), l);
  EXPECT_EQ(get_prior_stm1(b), a);
  EXPECT_EQ(get_prior_stm(a), nullptr);
  move_label(l, a);
  EXPECT_EQ(l->next, a);
  EXPECT_EQ(l->prior, nullptr);
  c.head = l;
  EXPECT_EQ(listing(c.head), "lab 1\nstr 0\ncomm\nloc\nstr 4\n");
  EXPECT_TRUE(links_consistent(c.head));
  tree_node *nl = make_new_label();
  EXPECT_EQ(nl->u.Opc, Ulab);
  EXPECT_EQ(nl->u.I1, 32);
  EXPECT_EQ(nl->u.Lexlev, 0);
  EXPECT_EQ(nl->u.Length, 0);
  tree_node *nj = make_new_jump(nl);
  EXPECT_EQ(nj->u.Opc, Uujp);
  EXPECT_EQ(nj->op2, nl);
  append(nj, b);
  insert(nl, nj);
  EXPECT_EQ(listing(c.head), "lab 1\nstr 0\ncomm\nloc\nstr 4\nlab 32\nujp L32\n");
  EXPECT_TRUE(links_consistent(c.head));
}

// ---- where a common tail may begin ----

// A case table (three entries and the closing Uclab of length 0, as tree
// building writes it) whose second entry goes where the arm before its
// target also jumps: entries are table words, never matched.  Without the
// closing Uclab the last entry stands right before a label that a jump
// targets: it is not taken into a tail either.
TEST_F(CrossJumpTest, CaseTableEntriesAreNeverMatched) {
  for (bool closed : {true, false}) {
    Chain c;
    tree_node *l2 = label(2);
    tree_node *l3 = label(3);
    tree_node *l4 = label(4);
    tree_node *l5 = label(5);
    tree_node *table = label(9, 0, 3);
    table->u.Opc = Uclab;
    c.add(op(Uent));
    c.add(jump(Uxjp, table, konst(1)));
    c.add(table);
    tree_node *e1 = c.add(jump(Uujp, l2));
    tree_node *e2 = c.add(jump(Uujp, l3));
    tree_node *e3 = c.add(jump(Uujp, closed ? l5 : l4));
    if (closed) {
      tree_node *end = c.add(op(Uclab));
      end->u.Length = 0;
      c.add(l5);
      c.add(str(8, konst(1)));
      c.add(jump(Uujp, l3));
      c.add(l2);
      c.add(l3);
    } else {
      c.add(l4);
      c.add(str(12, konst(2)));
      c.add(jump(Uujp, l3));
      c.add(l3);
      c.add(jump(Uujp, l4));
    }
    c.add(str(20, konst(4)));
    c.add(op(Uend));
    std::string before = listing(c.head);
    cross_jump(c.head);
    EXPECT_EQ(listing(c.head), before) << (closed ? "closed" : "open");
    EXPECT_EQ(table->next, e1);
    EXPECT_EQ(e1->next, e2);
    EXPECT_EQ(e2->next, e3);
    for (tree_node *e : {e1, e2, e3}) EXPECT_EQ(e->u.Opc, Uujp);
    EXPECT_TRUE(links_consistent(c.head));
  }
}

tree_node *par(int32_t offset, tree_node *value) {
  tree_node *n = build_1op(Upar, value);
  n->u.Dtype = Jdt;
  n->u.Mtype = Pmt;
  n->u.offset = offset;
  n->u.Length = 4;
  return n;
}

tree_node *cup() {
  tree_node *n = op(Ucup);
  n->u.Dtype = Jdt;
  n->u.I1 = 7;
  return n;
}

// Two calls that differ in their first argument only, one in each arm:
// the code from the second argument on is alike, but a tail may not begin
// inside the argument list, so only the store of the result is shared.
// With nothing after the calls nothing is shared.
TEST_F(CrossJumpTest, TailNeverBeginsInsideAnArgumentList) {
  for (bool result : {true, false}) {
    Chain c;
    tree_node *l1 = label(1);
    tree_node *l2 = label(2);
    c.add(op(Uent));
    c.add(jump(Ufjp, l1, lod(0)));
    for (int arm = 0; arm < 2; ++arm) {
      if (arm == 1) c.add(l1);
      c.add(op(Umst));
      c.add(par(0, konst(arm == 0 ? 5 : 6)));
      c.add(par(4, sum()));
      c.add(par(8, konst(3)));
      c.add(cup());
      if (result) c.add(str(8, lod(8, Jdt, Rmt)));
      if (arm == 0) c.add(jump(Uujp, l2));
    }
    c.add(l2);
    c.add(op(Uend));
    std::string before = listing(c.head);
    cross_jump(c.head);
    if (result) {
      EXPECT_EQ(listing(c.head),
                "ent\nfjp L1\nmst\npar\npar\npar\ncup\nujp L32\nlab 1\nmst\npar\npar\npar\ncup\n"
                "lab 32\nstr 8\nlab 2\nend\n");
    } else {
      EXPECT_EQ(listing(c.head), before);
    }
    EXPECT_TRUE(links_consistent(c.head));
  }
}

// A node that a statement before the common code computes and the common
// code uses again would be held in a register across the new label: on
// the kept side (its other use stays before the label) or on the side
// that goes (its other use stays, its last use goes).  The comparison of
// the statements before raised the node's count, so the strict check
// alone lets it through.
TEST_F(CrossJumpTest, TailNeverBeginsWhereANodeIsHeldOver) {
  for (bool kept_side : {true, false}) {
    Chain c;
    tree_node *l1 = label(1);
    tree_node *l2 = label(2);
    c.add(op(Uent));
    c.add(jump(Ufjp, l1, lod(0)));
    tree_node *n = sum();
    if (kept_side) {
      c.add(str(4, konst(9)));
      c.add(str(8, bin(Uadd, sum(), konst(1))));
    } else {
      c.add(str(4, n));
      c.add(str(8, bin(Uadd, dup(n), konst(1))));
    }
    c.add(jump(Uujp, l2));
    c.add(l1);
    tree_node *m = sum();
    if (kept_side) {
      c.add(str(4, m));
      c.add(str(8, bin(Uadd, dup(m), konst(1))));
    } else {
      c.add(str(4, konst(9)));
      c.add(str(8, bin(Uadd, sum(), konst(1))));
    }
    c.add(l2);
    c.add(op(Uend));
    std::string before = listing(c.head);
    cross_jump(c.head);
    EXPECT_EQ(listing(c.head), before) << (kept_side ? "kept side" : "side that goes");
  }
}

// The same across a label of the code that goes: it would move between
// two kept statements that share a load, so the tail stops short of it.
TEST_F(CrossJumpTest, LabelsMoveOnlyWhereNothingIsHeldOver) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  tree_node *l7 = label(7);
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(jump(Ufjp, l7, lod(4)));
  c.add(str(4, lod(40)));
  c.add(l7);
  c.add(str(8, bin(Uadd, lod(40), konst(1))));
  c.add(jump(Uujp, l2));
  c.add(l1);
  tree_node *n = lod(40);
  c.add(str(4, n));
  c.add(str(8, bin(Uadd, dup(n), konst(1))));
  c.add(l2);
  c.add(op(Uend));
  std::string before = listing(c.head);
  cross_jump(c.head);
  EXPECT_EQ(listing(c.head), before);
  EXPECT_TRUE(links_consistent(c.head));
}

// Branch matching where the kept branch's condition uses a node the
// statement before it computes: the first branch may not jump to the
// second alone.
TEST_F(CrossJumpTest, BranchPairNeverSplitsASharedCondition) {
  tree_node *n = sum();
  tree_node *c2 = bin(Ugeq, n, lod(52));
  BranchPair p = branch_pair(Ufjp, bin(Ules, sum(), lod(52)), Ufjp, c2, str(4, konst(7)),
                             str(4, dup(n)));
  std::string before = listing(p.c.head);
  cross_jump(p.c.head);
  EXPECT_EQ(listing(p.c.head), before);
}

// Both arms store the same chain of sums of a value with itself, a graph
// of 2 nodes per level: compared once per pair of nodes, the pairs paid
// for grow with the depth (walked as a tree they would grow as 2^depth),
// and every shared node, compared once per use, passes the strict check.
TEST_F(CrossJumpTest, SharedSubexpressionsAreComparedOncePerPair) {
  constexpr int depth = 20;
  auto chain = [] {
    tree_node *x = lod(40);
    for (int i = 0; i < depth; ++i) x = bin(Uadd, x, dup(x));
    return x;
  };
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(str(8, chain()));
  tree_node *j = c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(str(16, konst(3)));
  c.add(str(8, chain()));
  c.add(l2);
  c.add(op(Uend));
  pay = 0;
  match_uconds(j);
  EXPECT_EQ(pay, depth + 2);  // the store, each sum, the load
  EXPECT_EQ(listing(c.head), "ent\nfjp L1\nujp L32\nlab 1\nstr 16\nlab 32\nstr 8\nlab 2\nend\n");
}

// Through labelopt with the cross-jump flag: the first pass leaves the
// pair, cross jumping merges it, the second pass tidies the jumps.
TEST_F(CrossJumpTest, ThroughLabelopt) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(str(8, sum()));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(str(16, konst(3)));
  c.add(str(8, sum()));
  c.add(l2);
  c.add(str(20, konst(4)));
  c.add(op(Uend));
  labelopt(c.head, rt::err(), false, true);
  // The fjp to L1 now jumps past a jump to L32: the second pass inverts
  // it into a tjp to L32, and L1 falls away.
  EXPECT_EQ(listing(c.head), "ent\ntjp L32\nstr 16\nlab 32\nstr 8\nstr 20\nend\n");
}

}  // namespace
