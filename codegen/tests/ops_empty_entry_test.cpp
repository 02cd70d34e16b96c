// An operator with no instruction for its type (the empty entries of the
// operator tables) ends palvin with an internal error that names it, rather
// than writing the table's mark into the binasm file as an opcode.
#include <gtest/gtest.h>

#include "ops.h"
#include "ucode.h"

namespace {

TEST(OpsEmptyEntryDeathTest, DoubleAndNamesTheOperator) {
  uini();
  EXPECT_EXIT(fop(Uand, Qdt), testing::ExitedWithCode(1), "no instruction for operator AND");
  EXPECT_EXIT(fop(Uior, Rdt), testing::ExitedWithCode(1), "no instruction for operator IOR");
}

TEST(OpsEmptyEntryTest, FilledEntriesStay) {
  EXPECT_EQ(fop(Uadd, Qdt), unsigned(zadd_d));
  EXPECT_EQ(fop(Uadd, Rdt), unsigned(zadd_s));
}

}  // namespace
