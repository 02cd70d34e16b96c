// The divisibility test of separable subscript pairs and the index test of
// the differing-index heuristic.
#include <climits>

#include <gtest/gtest.h>

#include "ddtest.h"

TEST(SimpleGcd, SolvableExactlyWhenTheCoefficientDividesTheDifference) {
  struct Case { int32_t a, b, want; } cases[] = {
      {2, -1, 0}, {2, 4, 1}, {3, -6, 1}, {0, 0, 1}, {0, 5, 0}, {7, 0, 1},
      {-1, INT_MIN, 1}, {INT_MIN, INT_MIN, 1}, {INT_MIN, 1, 0}, {-4, 6, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(simple_gcd_test(c.a, c.b), c.want) << c.a << " " << c.b;
}

namespace {
dd_subscript one_index(int level, int coeff) {
  dd_subscript s{};
  for (auto &c : s.coeffs) c.next_coeff = -1;
  s.first = int16_t(level);
  s.no_nonzero = 1;
  s.coeffs[level].coeff = coeff;
  return s;
}
}  // namespace

TEST(DifferingIvs, OneIndexEachDifferentAndPositive) {
  dd_subscript i = one_index(1, 1), j = one_index(2, 3), jn = one_index(2, -1), i2 = one_index(1, 2);
  EXPECT_EQ(differing_ivs(&i, &j), 1);
  EXPECT_EQ(differing_ivs(&i, &i2), 0);   // the same level
  EXPECT_EQ(differing_ivs(&i, &jn), 0);   // a negative coefficient
  dd_subscript ij = one_index(1, 1);
  ij.coeffs[1].next_coeff = 2;
  ij.coeffs[2].coeff = 1;
  ij.no_nonzero = 2;
  EXPECT_EQ(differing_ivs(&ij, &j), 0);   // two indices in one
}
