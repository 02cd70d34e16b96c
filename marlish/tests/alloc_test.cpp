// marlish's own report for a list node that cannot be allocated.
#include <gtest/gtest.h>

#include "lists.h"

TEST(ListFailure, ReportsTheListAndEndsWithStatusOne) {
  EXPECT_EXIT(list_alloc_failed("library name"), testing::ExitedWithCode(1),
              "^cannot allocate library name list\n$");
}
