// The message unit: prefixes, line ends, system error texts and which
// routines end the run, in the reporter's and the checker's variants.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "profmsg.h"

namespace {

// Takes a plain function pointer, so the lambdas passed in can capture nothing. fn has to return,
// or the captured text is never collected.
std::string err_of(void (*fn)()) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

// EXPECT_EXIT runs each call in a child process, so the test goes on after the exit. Formats with
// and without a trailing line end are mixed on purpose: both must print exactly one. panic shares
// the Internal prefix.
TEST(ProfMsg, ReporterErrorEndsTheRunWithOneLineEnd) {
  profmsg::set_variant(profmsg::kVornic);
  EXPECT_EXIT(profmsg::error("x %d\n", 5), testing::ExitedWithCode(1), "^vornic: Error: x 5\n$");
  EXPECT_EXIT(profmsg::fatal("f"), testing::ExitedWithCode(1), "^vornic: Fatal: f\n$");
  EXPECT_EXIT(profmsg::internal("i\n"), testing::ExitedWithCode(1), "^vornic: Internal: i\n$");
  EXPECT_EXIT(profmsg::panic("p"), testing::ExitedWithCode(1), "^vornic: Internal: p\n$");
}

TEST(ProfMsg, ReturningRoutines) {
  profmsg::set_variant(profmsg::kVornic);
  EXPECT_EQ(err_of([] { profmsg::warning("w %s\n", "a"); }), "vornic: Warning: w a\n");
  EXPECT_EQ(err_of([] { profmsg::message("plain"); }), "plain\n");
  // The flag is global to the process, so it is set back to 0 below or later warnings would stay
  // silent.
  profmsg::suppress_warnings = 1;
  EXPECT_EQ(err_of([] { profmsg::warning("w"); }), "");
  profmsg::suppress_warnings = 0;
  // Only one trailing line end is dropped.
  EXPECT_EQ(err_of([] { profmsg::message("two\n\n"); }), "two\n\n");
  // Unlike the routines above, info writes to stdout and adds no line end of its own.
  testing::internal::CaptureStdout();
  profmsg::info("no line end %d", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no line end 1");
}

TEST(ProfMsg, PerrorAfterFailedOpen) {
  profmsg::set_variant(profmsg::kVornic);
  std::string want = std::string("vornic: Error: cannot open x : ") + strerror(ENOENT) + "\n";
  EXPECT_EQ(err_of([] {
              // Cleared first so that the ENOENT in the expected text can only come from the
              // failed open. The format's own line end is dropped, which lets the system's text
              // follow on the same line.
              errno = 0;
              if (open("/nonexistent/x", O_RDONLY) < 0) profmsg::myperror("cannot open %s\n", "x");
            }),
            want);
  EXPECT_EXIT(
      {
        errno = ENOENT;
        profmsg::fatal_perror("gone");
      },
      testing::ExitedWithCode(1), "^vornic: Fatal: gone : No such file or directory\n$");
}

// Under kCheck error comes back to its caller, which err_of depends on; fatal still ends the run
// with status 1.
TEST(ProfMsg, CheckerVariantErrorReturns) {
  profmsg::set_variant(profmsg::kCheck);
  EXPECT_EQ(err_of([] { profmsg::error("option %s unknown\n", "-z"); }), "check: Error: option -z unknown\n");
  EXPECT_EQ(err_of([] { profmsg::warning("w"); }), "check: Warning: w\n");
  EXPECT_EXIT(profmsg::fatal("I don't handle Elf non MIPS binaries"), testing::ExitedWithCode(1),
              "^check: Fatal: I don't handle Elf non MIPS binaries\n$");
  // The variant is process-wide state, so it is put back for tests that run later in the same
  // process.
  profmsg::set_variant(profmsg::kVornic);
}

TEST(ProfMsg, Allocation) {
  char *s = profmsg::savestr("text");
  EXPECT_STREQ(s, "text");
  free(s);
  auto *z = static_cast<unsigned char *>(profmsg::scalloc(16, 4));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(z[i], 0);
  free(z);
  // A request for no bytes must not be taken for a failed allocation; free accepts whatever comes
  // back, null included.
  free(profmsg::smalloc(0));
  EXPECT_EQ(profmsg::find_files("x"), nullptr);
}

TEST(ProfMsg, AllocationFailureEndsTheRunInBothVariants) {
  // More than any allocator will give (and below the sanitizer's own limit).
  const size_t huge = size_t(1) << 46;
  // Running out of memory exits even under kCheck, where a plain error returns. The calloc case
  // asks for 2^46 * 2 = 2^47 bytes, which still fits size_t, so the allocator refuses it for its
  // size and not for an overflow.
  for (auto v : {profmsg::kVornic, profmsg::kCheck}) {
    profmsg::set_variant(v);
    const char *pre = v == profmsg::kVornic ? "vornic" : "check";
    EXPECT_EXIT(profmsg::smalloc(huge), testing::ExitedWithCode(1),
                std::string(pre) + ": Error: error return from malloc cannot allocate memory\n$");
    EXPECT_EXIT(profmsg::scalloc(huge, 2), testing::ExitedWithCode(1),
                std::string(pre) + ": Error: error return from calloc cannot allocate memory\n$");
  }
  profmsg::set_variant(profmsg::kVornic);
}

}  // namespace
