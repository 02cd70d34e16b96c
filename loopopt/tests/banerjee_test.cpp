// The Banerjee test on subscripts given in coefficient form, in one loop
// whose count is known or symbolic, against bounds worked out by hand.
#include <vector>

#include <gtest/gtest.h>

#include "ddstore.h"
#include "ddtest.h"
#include "globals.h"
#include "support.h"
#include "ucutil.h"

using namespace lt;

namespace {

// c·I + k at level 1 (c may be 0: a constant subscript).
dd_subscript lin(int32_t c, int32_t k) {
  dd_subscript s{};
  for (auto &x : s.coeffs) x.next_coeff = -1;
  s.sub_type = dd_LINEAR;
  s.first = -1;
  if (k != 0) {
    s.first = 0;
    s.coeffs[0].coeff = k;
    s.no_nonzero = 1;
  }
  if (c != 0) {
    if (s.first == 0) s.coeffs[0].next_coeff = 1;
    else s.first = 1;
    s.coeffs[1].coeff = c;
    s.no_nonzero++;
  }
  s.middle = c + k;
  return s;
}

std::vector<int> levels(dd_edge_type_ptr l) {
  std::vector<int> out;
  for (; l; l = l->next) out.push_back(l->level * 100 + l->distance);
  return out;
}

class Banerjee : public LoopoptTest {
 protected:
  void SetUp() override {
    LoopoptTest::SetUp();
    uc_init_stmt(0);
    uc_init_stmt(1);
    dd_next_stmt = 2;
    dd_stmt_array[0].next_stmt = 1;
    loop = dd_get_a_loop();
    dd_loop_array[loop].nlevel = 1;
    for (int32_t s : {0, 1}) {
      auto *e = static_cast<loop_stack_struct *>(dd_getmem(sizeof(loop_stack_struct)));
      e->key = loop;
      dd_stmt_array[s].loops.head = dd_stmt_array[s].loops.tail = e;
      dd_stmt_array[s].nlevel = 1;
      dd_stmt_array[s].stmt_no = s + 1;
    }
  }
  void TearDown() override {
    release_edges(&fw);
    release_edges(&bw);
    LoopoptTest::TearDown();
  }
  // Runs the test on one statement (or two) with subscripts a and b.
  int32_t run(std::vector<dd_subscript> a, std::vector<dd_subscript> b, int32_t count, int32_t last = 0) {
    dd_loop_array[loop].iterations = count;
    int32_t n = int32_t(a.size()) - 1;
    return dd_banerjee(0, last, a.data(), b.data(), n, n, 1, &fw, &bw, 1);
  }
  int32_t loop = -1;
  dd_edge_type_ptr fw = nullptr, bw = nullptr;
};

}  // namespace

TEST_F(Banerjee, TwiceIAgainstI) {
  // Forward: start -1 equals target -1.  Backward: start -2, target 1,
  // largest addition (1 - 2)+ x 8 = 0.
  EXPECT_EQ(run({lin(2, 0)}, {lin(1, 0)}, 10), 1);
  EXPECT_EQ(levels(fw), std::vector<int>{100});
  EXPECT_TRUE(levels(bw).empty());
}

TEST_F(Banerjee, IAgainstIPlusOne) {
  // Backward: start -1 equals target -1.  Forward: start -1, target 1,
  // largest addition 0.
  EXPECT_EQ(run({lin(1, 0)}, {lin(1, 1)}, 100), 1);
  EXPECT_EQ(levels(bw), std::vector<int>{100});
  EXPECT_TRUE(levels(fw).empty());
}

TEST_F(Banerjee, SymbolicCountRecordsTheLevel) {
  // I against I + 50: backward start -1, target -50; the largest
  // subtraction is 1 x (N - 2): 8 for 10 iterations (no pair), unbounded
  // for a symbolic count.
  EXPECT_EQ(run({lin(1, 0)}, {lin(1, 50)}, 10), 1);
  EXPECT_TRUE(levels(bw).empty());
  EXPECT_TRUE(levels(fw).empty());
  dd_loop_array[loop].sym_iter = gn_int_const_node(10);
  EXPECT_EQ(run({lin(1, 0)}, {lin(1, 50)}, 10), 1);
  EXPECT_EQ(levels(bw), std::vector<int>{100});
  EXPECT_TRUE(levels(fw).empty());
  release_edges(&bw);
  EXPECT_EQ(run({lin(1, 0)}, {lin(1, 50)}, -1), 1);  // a count of -1: unbounded too
  EXPECT_EQ(levels(bw), std::vector<int>{100});
}

TEST_F(Banerjee, PairsOfAnEarlierSubscriptRemain) {
  // (I, 2I) against (I + 1, 2I + 1): the first gives backward (1, 0), the
  // second nothing; the pair is not independent.
  EXPECT_EQ(run({lin(1, 0), lin(2, 0)}, {lin(1, 1), lin(2, 1)}, 100), 1);
  EXPECT_EQ(levels(bw), std::vector<int>{100});
  EXPECT_TRUE(levels(fw).empty());
}

TEST_F(Banerjee, IndependentFirstSubscriptEndsTheTest) {
  // Two statements, (2I, I) against (2I + 1, I): the first subscript has
  // no solution at level 1 nor in one iteration, so the second, which would
  // give the loop-independent pair, is not examined.
  EXPECT_EQ(run({lin(2, 0), lin(1, 0)}, {lin(2, 1), lin(1, 0)}, 100, 1), 1);
  EXPECT_TRUE(levels(fw).empty());
  EXPECT_TRUE(levels(bw).empty());
  // The second alone gives it.
  EXPECT_EQ(run({lin(1, 0)}, {lin(1, 0)}, 100, 1), 1);
  EXPECT_EQ(levels(fw), std::vector<int>{1000});
}

TEST_F(Banerjee, SkippedSubscriptsShowNothing) {
  dd_subscript n = lin(1, 0);
  n.sub_type = dd_NONLINEAR;
  EXPECT_EQ(run({n}, {lin(1, 1)}, 100), 0);
  EXPECT_TRUE(levels(fw).empty());
  EXPECT_TRUE(levels(bw).empty());
}
