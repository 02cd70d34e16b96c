// The fixed-width-string run-time: padded names, the width rules of its
// writers, text reading, arguments, the case-error report and exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rt.h"

namespace {

std::string slurp(const char *path) {
  // Binary mode keeps the bytes as they are, so the comparisons see exactly what was written.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs body writing to a fresh file and returns what it wrote.
template <class F>
std::string written(F &&body) {
  rt::Text t;
  rt::rewrite(t, "w.txt");
  body(t);
  // The close must come before slurp, since the text may still sit in the stdio buffer until then.
  rt::close(t);
  return slurp("w.txt");
}

TEST(Rt, PaddedNames) {
  char name[12];
  rt::pad_copy(name, sizeof name, "a b");
  EXPECT_EQ(std::string(name, sizeof name), "a b         ");
  EXPECT_EQ(rt::padded(name, sizeof name), "a b");
  EXPECT_EQ(rt::cut_at_blank(name, sizeof name), "a");
  EXPECT_EQ(rt::trimmed_len(name, sizeof name), 3u);
  // The NUL at offset 2 ends the name although the capacity reaches past it to "zz".
  EXPECT_EQ(rt::padded("xy\0zz", 5), "xy");
  EXPECT_EQ(rt::cut_at_blank("abcdef", 4), "abcd");
  // Only the first 4 bytes of name are offered, so the 7 characters are cut to "tool" with no
  // terminator.
  rt::pad_copy(name, 4, "toolong");
  EXPECT_EQ(std::string(name, 4), "tool");
  char blanks[5] = {' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(rt::trimmed_len(blanks, 5), 0u);
}

TEST(Rt, WriteStringWidths) {
  EXPECT_EQ(written([](rt::Text &t) { rt::write_string(t, "ab  ", 4, 0); }), "ab");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_string(t, "ab  ", 4, 7); }), "   ab  ");
  // A width below the length cuts from the right, and the blank at offset 2 stays because only
  // width 0 trims.
  EXPECT_EQ(written([](rt::Text &t) { rt::write_string(t, "ab  ", 4, 3); }), "ab ");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_string(t, "ab  ", 4, 4); }), "ab  ");
  // An all-blank string at width 0 trims down to nothing, so the file stays empty.
  EXPECT_EQ(written([](rt::Text &t) { rt::write_string(t, "    ", 4, 0); }), "");
}

TEST(Rt, WriteNumbers) {
  EXPECT_EQ(written([](rt::Text &t) { rt::write_integer(t, -42, 0); }), "-42");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_integer(t, 42, 6); }), "    42");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_integer(t, -42, 6); }), "   -42");
  // Six digits do not fit in width 3 and are written whole: numbers are never cut.
  EXPECT_EQ(written([](rt::Text &t) { rt::write_integer(t, 123456, 3); }), "123456");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_integer(t, 255, 4, 16); }), "  ff");
  // INT64_MIN has no positive counterpart in int64_t, so this guards the unsigned negation in
  // write_integer.
  EXPECT_EQ(written([](rt::Text &t) { rt::write_integer(t, INT64_MIN, 0); }), "-9223372036854775808");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_cardinal(t, 4294967295u, 6); }), "4294967295");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_cardinal(t, 7, 6); }), "     7");
  EXPECT_EQ(written([](rt::Text &t) { rt::write_cardinal(t, 8, 0, 8); }), "10");
  EXPECT_EQ(written([](rt::Text &t) {
              // 70 is more than the 64-byte block of write_blanks, so the loop there has to go
              // round twice.
              rt::write_blanks(t, 70);
              rt::write_char(t, 'x');
              rt::writeln(t);
            }),
            std::string(70, ' ') + "x\n");
}

TEST(Rt, ReadingText) {
  {
    std::ofstream f("r.txt", std::ios::binary);
    // The second line starts with a form feed, and the last line has no newline, so both are
    // covered as ordinary input.
    f << "ab\n\fc\nlast";
  }
  rt::Text t;
  char name[16];
  // The name is padded to 16 bytes on purpose: this form of reset has to drop the blanks, or no
  // file of that name would be found.
  rt::pad_copy(name, sizeof name, "r.txt");
  rt::reset(t, name, sizeof name);
  EXPECT_EQ(rt::peek_char(t), 'a');
  EXPECT_EQ(rt::next_char(t), 'a');
  EXPECT_FALSE(rt::eoln(t));
  rt::readln(t);
  // The form feed, code 12, is returned like any other character.
  EXPECT_EQ(rt::peek_char(t), 12);
  rt::readln(t);
  EXPECT_EQ(rt::next_char(t), 'l');
  // No newline follows "last", so readln has to stop at end of file instead of looping.
  rt::readln(t);
  EXPECT_TRUE(rt::eof(t));
  EXPECT_TRUE(rt::eoln(t));
  EXPECT_EQ(rt::next_char(t), -1);
  // Reset again reads from the start.
  rt::reset(t, "r.txt");
  EXPECT_EQ(rt::next_char(t), 'a');
  rt::close(t);
}

TEST(Rt, MissingFileEndsTheRun) {
  rt::Text t;
  // The call runs in a child process, so its exit leaves the test program alive. The pattern is
  // matched against the child's standard error.
  EXPECT_EXIT(rt::reset(t, "missing.txt"), ::testing::ExitedWithCode(1), "^missing.txt: No such file or directory\n$");
  // Opening for writing creates a missing file but not a missing directory, which is how the
  // failure is produced.
  EXPECT_EXIT(rt::rewrite(t, "no/dir/x.txt"), ::testing::ExitedWithCode(1), "^no/dir/x.txt: No such file or directory\n$");
}

TEST(Rt, Arguments) {
  char a0[] = "prog", a1[] = "-n", a2[] = "a-rather-long-argument";
  char *argv[] = {a0, a1, a2, nullptr};
  rt::init_args(3, argv);
  EXPECT_EQ(rt::argc(), 3);
  char buf[8];
  rt::get_arg(1, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, 8), "-n      ");
  rt::get_arg(2, buf, sizeof buf);
  // The argument fills all 8 bytes with no terminator, so the string is built with an explicit
  // length.
  EXPECT_EQ(std::string(buf, 8), "a-rather");
  // Index 3 is one past the last argument. It and a negative index give all blanks, not an error.
  rt::get_arg(3, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, 8), "        ");
  rt::get_arg(-1, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, 8), "        ");
}

TEST(Rt, CaseErrorPrintsAndReturns) {
  testing::internal::CaptureStderr();
  rt::caseerror(2, 185, "kimber");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No case matches value in case statement on page 2 line 185 file kimber.\n");
}

TEST(Rt, Records) {
  auto *p = static_cast<char *>(rt::newrec(1024));
  ASSERT_NE(p, nullptr);
  std::memset(p, 'x', 1024);
  rt::dispose(p);
  EXPECT_GE(rt::clock(1), 0);
}

int g_hook_runs = 0;
void hook() {
  // Each death test counts in its own child process, so the parent's counter stays 0 and both
  // output files say "hook 1".
  g_hook_runs++;
  std::printf("hook %d\n", g_hook_runs);
}

TEST(Rt, ExitRunsHooksOnceAndFlushes) {
  EXPECT_EXIT(
      {
        std::FILE *f = std::freopen("exit.txt", "w", stdout);
        (void)f;
        rt::at_exit(hook);
        rt::at_exit(hook);  // registered once
        rt::Text &o = rt::output();
        rt::write_string(o, "before ");
        rt::exit(4);
      },
      ::testing::ExitedWithCode(4), "");
  // "before " was still buffered when the hook printed, so this checks both the order and the
  // final flush. A routine run twice would add "hook 2".
  EXPECT_EQ(slurp("exit.txt"), "before hook 1\n");
  // Returning normally (std::exit) runs them too.
  EXPECT_EXIT(
      {
        std::FILE *f = std::freopen("exit2.txt", "w", stdout);
        (void)f;
        rt::at_exit(hook);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp("exit2.txt"), "hook 1\n");
}

// A driver that runs a program many times in one process gets each end of a
// run back through its hook, after the registered routines, which run again
// at the next end.
int hook_runs = 0;
void counting_hook() { ++hook_runs; }
struct RunEnded {
  int status;
};
// Throwing unwinds out of rt::exit, which is how control gets back to the loop that started the
// run.
[[noreturn]] void throwing_exit_hook(int status) { throw RunEnded{status}; }

TEST(Rt, ExitHookEndsEachRunAndRoutinesRunEveryTime) {
  EXPECT_EXIT(
      {
        rt::at_exit(counting_hook);
        rt::set_exit_hook(throwing_exit_hook);
        int seen = 0;
        for (int status : {3, 5}) {
          try {
            rt::exit(status);
          } catch (const RunEnded &e) {
            // Appending a decimal digit records the order too: 3 after the first run, then 3 * 10
            // + 5 = 35.
            seen = seen * 10 + e.status;
          }
        }
        rt::set_exit_hook(nullptr);
        // 35: both statuses, in order; 2 routine runs; then the real end.
        std::exit(seen == 35 && hook_runs == 2 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
