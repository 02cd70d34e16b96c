// Cross jumping's tree comparisons on values that share their operands: the
// answers and the counts (ref_count2, pay) are those of a walk down every
// way to every pair, worked out here by hand, and a chain of 40 doublings,
// 2^40 ways, is compared at once.
#include <climits>
#include <vector>

#include "crossjump.h"
#include "flow_support.h"

namespace {

using namespace flowtest;

class SharedCompareTest : public FlowTest {
 protected:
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
  static int ways_counted(int64_t ways) { return int(ways < 255 ? ways : 255); }
};

// The pair of sums at level k is reached 2^(n-k) times; every pair counts
// in pay (loads and stores of memory, sums): 1 for the stores, 2^n - 1 for
// the sums and 2^n for the loads.  Ten doublings stay under the plain walk's
// budget, fourteen go past it.
TEST_F(SharedCompareTest, EqualChainsCountEveryWay) {
  for (int n : {10, 14}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    std::vector<tree_node *> x = doublings(n), y = doublings(n);
    tree_node *a = str(8, x.back()), *b = str(8, y.back());
    pay = 0;
    EXPECT_TRUE(cmp_tree(a, b));
    EXPECT_EQ(pay, 2 << n);
    EXPECT_EQ(a->ref_count2, 1);
    EXPECT_EQ(b->ref_count2, 1);
    for (int k = 0; k <= n; ++k) {
      EXPECT_EQ(x[size_t(k)]->ref_count2, ways_counted(int64_t(1) << (n - k))) << "k=" << k;
      EXPECT_EQ(y[size_t(k)]->ref_count2, ways_counted(int64_t(1) << (n - k))) << "k=" << k;
    }
  }
}

// The chains match and the loads added to them differ: every way down the
// chains is compared first (2^15 - 1 pairs), then the loads, which end it.
TEST_F(SharedCompareTest, ChainsFollowedByADifferenceCountWhatWasCompared) {
  std::vector<tree_node *> x = doublings(14), y = doublings(14);
  tree_node *a = str(8, bin(Uadd, x.back(), lod(48)));
  tree_node *b = str(8, bin(Uadd, y.back(), lod(52)));
  pay = 0;
  EXPECT_FALSE(cmp_tree(a, b));
  EXPECT_EQ(pay, 1 + 1 + (1 << 15) - 1 + 1);
  EXPECT_EQ(x[0]->ref_count2, 255);
  EXPECT_EQ(x[14]->ref_count2, 1);
  EXPECT_EQ(x[7]->ref_count2, 128);
  EXPECT_EQ(a->op1->op2->ref_count2, 1);
}

// A difference at the loads ends each sum's comparison at its first
// operand: every pair is reached once, the second operands never.
TEST_F(SharedCompareTest, ChainsOverDifferentLoadsStopAtTheFirstWayDown) {
  std::vector<tree_node *> x = doublings(14, 40), y = doublings(14, 44);
  pay = 0;
  EXPECT_FALSE(cmp_tree(str(8, x.back()), str(8, y.back())));
  EXPECT_EQ(pay, 1 + 14 + 1);
  for (tree_node *n : x) EXPECT_EQ(n->ref_count2, 1);
}

// The strict comparison asks every node of the second tree to have been
// reached as many times as it is used.  One doubling is reached twice
// through its one sum and used twice; two are reached four times and used
// twice.  A chain of 40 gets the same answer as soon as its loads show it.
TEST_F(SharedCompareTest, StrictComparisonAsksForEveryUse) {
  for (int n : {1, 2, 40}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    std::vector<tree_node *> x = doublings(n), y = doublings(n);
    tree_node *a = str(8, x.back()), *b = str(8, y.back());
    pay = 0;
    EXPECT_TRUE(cmp_tree(a, b));
    EXPECT_EQ(cmp_tree_again(a, b), n == 1);
  }
}

// 2^40 ways: pay stops at the largest count, ref_count2 at 255.
TEST_F(SharedCompareTest, FortyDoublingsAreComparedAtOnce) {
  std::vector<tree_node *> x = doublings(40), y = doublings(40);
  pay = 0;
  EXPECT_TRUE(cmp_tree(str(8, x.back()), str(8, y.back())));
  EXPECT_EQ(pay, INT_MAX);
  EXPECT_EQ(y[0]->ref_count2, 255);
  EXPECT_EQ(y[33]->ref_count2, 128);
}

// 8,192 different loads, nothing shared: both walks reach each pair once,
// past the plain walk's budget too, and the strict comparison agrees.
TEST_F(SharedCompareTest, LargeTreesWithoutSharingCompareOnce) {
  int32_t at = 0;
  tree_node *a = str(8, balanced(13, at));
  at = 0;
  tree_node *b = str(8, balanced(13, at));
  pay = 0;
  EXPECT_TRUE(cmp_tree(a, b));
  EXPECT_EQ(pay, 1 + (1 << 14) - 1);
  EXPECT_TRUE(cmp_tree_again(a, b));
  EXPECT_EQ(b->op1->op1->op1->ref_count2, 1);
}

}  // namespace
