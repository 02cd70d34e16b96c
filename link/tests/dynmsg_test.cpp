// The dynamic part's message printers: their headers, the program name, the
// no-warnings flag and internal's exit.
#include "dynmsg.h"

#include "tt.h"

namespace {

struct DynMsg : ::testing::Test {
  void SetUp() override {
    fresh();
    // The expected texts below begin with this name, so it has to be set before a printer runs.
    progname = "corvin";
  }
  void TearDown() override {
    // Headers leaves this flag at 1, so it is cleared before another test runs.
    no_warnings = 0;
    reset_globals();
  }
};

TEST_F(DynMsg, Headers) {
  ::testing::internal::CaptureStderr();
  Info("verbose: %s\n", "processing instructions");
  warning("%d %s %x\n", 7, "of", 255u);
  // One capture spans both calls, so their order is checked too; 255 under %x gives ff.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "corvin: Info:verbose: processing instructions\ncorvin: Warning:7 of ff\n");
  no_warnings = 1;
  ::testing::internal::CaptureStderr();
  warning("hidden\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(DynMsg, InternalEndsWithStatusOne) {
  ::testing::internal::CaptureStderr();
  // internal ends the run, so it is called through exit_status, which hands back the status.
  int st = exit_status([] { internal("bad %s at %d\n", "state", 3); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "corvin: Internal:bad state at 3\n");
  EXPECT_EQ(st, 1);
}

}  // namespace
