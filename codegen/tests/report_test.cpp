// Diagnostics: the two-line report, the counts and has_errors.
#include <gtest/gtest.h>

#include <string>

#include "globals.h"
#include "report.h"

namespace {

// Blank-pads a text to a fixed width, 80 by default, so a test can check that the report drops the
// padding. Since resize also shortens, a text longer than the width would be cut.
std::string padded(std::string s, std::size_t width = 80) {
  s.resize(width, ' ');
  return s;
}

class ReportTest : public ::testing::Test {
 protected:
  // The settings, the counts and current_line are globals shared by the tests in one process, so
  // each test starts by resetting them.
  void SetUp() override {
    reset_settings();
    reset_errors();
  }
};

TEST_F(ReportTest, InternalErrorHasTheExactTwoLinesAndStatusOne) {
  current_line = 12;
  // The call ends the process, so gtest runs it in a child and compares that child's whole stderr
  // and its exit status.
  EXPECT_EXIT(report_error(err_internal, 266, padded("tree_utils"), padded("ref_count overflow")),
              ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: internal  : line 12 : tree_utils, line 266\n"
                                        "                ref_count overflow\n")));
}

TEST_F(ReportTest, BeforeAnyLocTheLineIsZero) {
  // The line is 0 because SetUp's reset_errors cleared current_line and no test code has set it
  // since.
  EXPECT_EXIT(assertion_error(), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: internal  : line 0 : report, line 73\n"
                                        "                Assertion failed\n")));
}

TEST_F(ReportTest, WarningIsPrintedCountedAndTheRunGoesOn) {
  current_line = 7;
  ::testing::internal::CaptureStderr();
  report_error(err_warning, 119, padded("fold"), padded("divide by zero"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "palvin: warning   : line 7 : fold, line 119\n"
            "                divide by zero\n");
  EXPECT_EQ(errors[err_warning], 1);
}

TEST_F(ReportTest, QuietWarningIsStillCounted) {
  print_warnings = false;
  ::testing::internal::CaptureStderr();
  report_error(err_warning, 119, "fold", "divide by zero");
  // The counter is per severity, not per message site: two warnings from different lines of the
  // same module give 2.
  report_error(err_warning, 133, "fold", "divide by zero");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errors[err_warning], 2);
  EXPECT_TRUE(has_errors(2));
}

TEST_F(ReportTest, FullWidthTextsArePrintedWhole) {
  // These texts fill all 80 columns and have no trailing blank, so a trim that assumed at least
  // one would lose a character.
  std::string module(80, 'm');
  std::string message(80, 'x');
  ::testing::internal::CaptureStderr();
  report_error(err_info, 5, module, message);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "palvin: info      : line 0 : " + module + ", line 5\n                " + message +
                "\n");
  // Blanks inside a text stay; only trailing ones go.
  ::testing::internal::CaptureStderr();
  // The message's own leading blank is kept after the indent of 16, which gives 17 blanks before
  // "two".
  report_error(err_fix, 0, "reg mgr   ", " two  words  ");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "palvin: fix       : line 0 : reg mgr, line 0\n                 two  words\n");
}

TEST_F(ReportTest, HasErrorsByLevel) {
  struct Case {
    int warnings, errs, level;
    bool expect;
  };
  // A lone warning makes has_errors true from level 2 up, while a lone error does so at both ends
  // of the range tried, 0 and 3.
  static const Case cases[] = {
      {0, 0, 0, false}, {0, 0, 3, false}, {1, 0, 0, false}, {1, 0, 1, false},
      {1, 0, 2, true},  {1, 0, 3, true},  {0, 1, 0, true},  {0, 1, 3, true},
  };
  print_warnings = false;
  for (const Case &c : cases) {
    reset_errors();
    // No capture is needed here because print_warnings is off. The errors below ignore that
    // switch, so their output is captured and dropped.
    for (int k = 0; k < c.warnings; ++k) report_error(err_warning, 1, "t", "w");
    ::testing::internal::CaptureStderr();
    // Unlike err_internal, err_error returns to its caller, so the loop can report several and the
    // count can be read afterwards.
    for (int k = 0; k < c.errs; ++k) report_error(err_error, 1, "t", "e");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(has_errors(c.level), c.expect)
        << c.warnings << " warnings, " << c.errs << " errors, level " << c.level;
  }
  // fix and info are counted but never make the run fail.
  reset_errors();
  ::testing::internal::CaptureStderr();
  report_error(err_fix, 1, "t", "f");
  report_error(err_info, 1, "t", "i");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors[err_fix], 1);
  EXPECT_EQ(errors[err_info], 1);
  // Level 3 is the strictest level used in this test, so a false result here shows that neither
  // severity counts towards failure.
  EXPECT_FALSE(has_errors(3));
}

TEST_F(ReportTest, ResetClearsCountsAndLine) {
  print_warnings = false;
  current_line = 40;
  report_error(err_warning, 1, "t", "w");
  reset_errors();
  EXPECT_EQ(errors[err_warning], 0);
  EXPECT_EQ(current_line, 0);
}

}  // namespace
