// Cross jumping's tree comparisons on values that share their operands: a
// pair of nodes is compared once, and every use of a node reached from the
// compared tail counts once in ref_count2 (worked out here by hand), so a
// chain of 40 doublings is compared at once and the strict comparison can
// still see that every use of a shared node lies inside the tail.
#include <climits>
#include <vector>

#include "crossjump.h"
#include "flow_support.h"

namespace {

using namespace flowtest;

class SharedCompareTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    forget_compared();
  }
  // The variable at `leaf` doubled n times, each sum taking the one before
  // twice: levels[0] is the load, levels[k] the k-th sum.
  static std::vector<tree_node *> doublings(int n, int32_t leaf = 40) {
    std::vector<tree_node *> levels{lod(leaf)};
    for (int k = 1; k <= n; ++k) levels.push_back(bin(Uadd, levels.back(), dup(levels.back())));
    return levels;
  }
  // A sum of 2^depth different loads, nothing shared.
  static tree_node *balanced(int depth, int32_t &next_offset) {
    if (depth == 0) {
      next_offset += 4;
      return lod(next_offset);
    }
    tree_node *a = balanced(depth - 1, next_offset);
    return bin(Uadd, a, balanced(depth - 1, next_offset));
  }
};

// Every pair counts once in pay: the store, the n sums, the load.  The top
// sum is used once (by the store); every lower level twice, both uses
// reached through the sum above it.
TEST_F(SharedCompareTest, EqualChainsCountEachPairOnce) {
  for (int n : {10, 14, 40}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    std::vector<tree_node *> x = doublings(n), y = doublings(n);
    tree_node *a = str(8, x.back()), *b = str(8, y.back());
    pay = 0;
    forget_compared();
    EXPECT_TRUE(cmp_tree(a, b));
    EXPECT_EQ(pay, n + 2);
    EXPECT_EQ(a->ref_count2, 1);
    EXPECT_EQ(b->ref_count2, 1);
    EXPECT_EQ(x[size_t(n)]->ref_count2, 1);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(x[size_t(k)]->ref_count2, 2) << "k=" << k;
      EXPECT_EQ(y[size_t(k)]->ref_count2, 2) << "k=" << k;
    }
  }
}

// The chains match and the loads added to them differ: the chain's pairs
// are compared once each, then the loads, which end it.
TEST_F(SharedCompareTest, ChainsFollowedByADifferenceCountWhatWasCompared) {
  std::vector<tree_node *> x = doublings(14), y = doublings(14);
  tree_node *a = str(8, bin(Uadd, x.back(), lod(48)));
  tree_node *b = str(8, bin(Uadd, y.back(), lod(52)));
  pay = 0;
  forget_compared();
  EXPECT_FALSE(cmp_tree(a, b));
  // store, outer sum, 14 sums and the leaf load of the chain, the differing load
  EXPECT_EQ(pay, 1 + 1 + 14 + 1 + 1);
  EXPECT_EQ(x[0]->ref_count2, 2);
  EXPECT_EQ(x[14]->ref_count2, 1);
  EXPECT_EQ(a->op1->op2->ref_count2, 1);
}

// A difference at the loads ends each sum's comparison at its first
// operand: every pair is reached once, the second operands never.
TEST_F(SharedCompareTest, ChainsOverDifferentLoadsStopAtTheFirstWayDown) {
  std::vector<tree_node *> x = doublings(14, 40), y = doublings(14, 44);
  pay = 0;
  forget_compared();
  EXPECT_FALSE(cmp_tree(str(8, x.back()), str(8, y.back())));
  EXPECT_EQ(pay, 1 + 14 + 1);
  for (tree_node *n : x) EXPECT_EQ(n->ref_count2, 1);
}

// The strict comparison asks every node of the second tree to have been
// reached as many times as it is used: inside the chain every use is.  A
// further use of the chain's middle outside the compared trees is not
// reached, and the strict comparison refuses.
TEST_F(SharedCompareTest, StrictComparisonAsksForEveryUse) {
  for (int n : {1, 2, 40}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    std::vector<tree_node *> x = doublings(n), y = doublings(n);
    tree_node *a = str(8, x.back()), *b = str(8, y.back());
    pay = 0;
    forget_compared();
    EXPECT_TRUE(cmp_tree(a, b));
    EXPECT_TRUE(cmp_tree_again(a, b));
  }
  std::vector<tree_node *> x = doublings(6), y = doublings(6);
  tree_node *outside = dup(y[3]);
  tree_node *a = str(8, x.back()), *b = str(8, y.back());
  pay = 0;
  forget_compared();
  EXPECT_TRUE(cmp_tree(a, b));
  EXPECT_FALSE(cmp_tree_again(a, b));
  (void)outside;
}

// 8,192 different loads, nothing shared: each pair is reached once and the
// strict comparison agrees.
TEST_F(SharedCompareTest, LargeTreesWithoutSharingCompareOnce) {
  int32_t at = 0;
  tree_node *a = str(8, balanced(13, at));
  at = 0;
  tree_node *b = str(8, balanced(13, at));
  pay = 0;
  forget_compared();
  EXPECT_TRUE(cmp_tree(a, b));
  EXPECT_EQ(pay, 1 + (1 << 14) - 1);
  EXPECT_TRUE(cmp_tree_again(a, b));
  EXPECT_EQ(b->op1->op1->op1->ref_count2, 1);
}

}  // namespace
