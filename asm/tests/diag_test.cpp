// Diagnostics and shared services: prefixes and severities, suppression and
// warnings-as-errors, assertions, option look-up, argument buffers and the
// growth of arrays.
#include <gtest/gtest.h>

#include <cstring>

#include "diag.h"
#include "globals.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "state.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class Diag : public ::testing::Test {
 protected:
  void SetUp() override { reset_assembler(); }
};

TEST_F(Diag, ErrorPrefixWithoutFileName) {
  currentline = 12;
  CaptureStderr();
  // The blanks padding the text are dropped before the colon and argument are added, so the output
  // reads "symbol: foo". With no file name set, the comma follows "Error: " directly.
  posterror("Redefinition of symbol                                                          ", "foo", kError);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 12: Redefinition of symbol: foo\n");
  EXPECT_EQ(severity, kError);
  // A nonzero value is planted here so that the last check can show that an error clears
  // debugflag. The empty argument also leaves out the second colon.
  debugflag = 2;
  CaptureStderr();
  posterror(msg::branch_too_far, "", kError);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 12: branch target exceeds +/- 32K\n");
  EXPECT_EQ(debugflag, 0);
}

TEST_F(Diag, WarningSuppressedWithAndWithoutWarningsAsErrors) {
  nowarnflag = true;  // -w
  CaptureStderr();
  posterror(msg::unknown_option, "-zz", kWarning);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(severity, kNoSeverity);
  // The warning stays silent, but severity now rises to kWarning. With nowarnflag alone it stayed
  // at kNoSeverity, so suppression and the recorded severity are separate effects.
  warnexitflag = true;  // -w3
  CaptureStderr();
  posterror(msg::unknown_option, "-zz", kWarning);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(severity, kWarning);
  nowarnflag = false;  // -w2
  CaptureStderr();
  posterror(msg::unknown_option, "-zz", kWarning);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Warning: , line 0: unknown option: -zz\n");
}

TEST_F(Diag, InfoLineHasNoPrefix) {
  CaptureStderr();
  posterror("just so", "", kInfo);
  EXPECT_EQ(GetCapturedStderr(), "just so\n");
  EXPECT_EQ(severity, kInfo);
}

TEST_F(Diag, SymbolTableLibraryHooks) {
  currentline = 4;
  CaptureStderr();
  // This hook writes a newline and "libvessa--" ahead of the usual prefix, while st_printf_2
  // passes its text on with no prefix.
  st_warning("odd %d", 5);
  st_printf_2("x=%d\n", 1);
  EXPECT_EQ(GetCapturedStderr(), "\nlibvessa--ostrel: Warning: , line 4: odd 5\nx=1\n");
  EXPECT_EQ(severity, kWarning);
  // st_error does not return, so it runs in a child process, and the pattern is searched for in
  // what the child wrote to stderr.
  EXPECT_EXIT(st_error("bad %s", "thing"), ::testing::ExitedWithCode(1),
              "libvessa--ostrel: Error: , line 4: bad thing");
}

TEST_F(Diag, VerboseKeepsInfoLinesApart) {
  verbose = true;
  CaptureStderr();
  posterror("first", "", kInfo);
  posterror("second", "", kInfo);
  // Under verbose, a message of another kind is set off from the info lines before it by an empty
  // line. Consecutive info lines get none between them.
  posterror(msg::unknown_option, "-q", kWarning);
  EXPECT_EQ(GetCapturedStderr(), "first\nsecond\n\nostrel: Warning: , line 0: unknown option: -q\n");
}

TEST_F(Diag, AssertionFailed) {
  currentline = 7;
  CaptureStderr();
  assertion_failed("idn < sym_tab.alloc_len", "ostrelsym", 120);
  EXPECT_EQ(GetCapturedStderr(),
            "ostrel: Internal: , line 7: ostrelsym, line 120: \nidn < sym_tab.alloc_len\n");
  EXPECT_EQ(severity, kInternal);
  CaptureStderr();
  // The explicit length of 8 keeps the leading NUL and the seven letters in the view. Output stops
  // at the NUL, so the condition prints as nothing.
  assertion_failed(std::string_view("\0ignored", 8), "unit", 3);
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Internal: , line 7: unit, line 3: \n");
}

TEST_F(Diag, WhichOpt) {
  EXPECT_EQ(which_opt("-EB"), 0);
  EXPECT_EQ(which_opt("-fp32reg"), 79);
  EXPECT_EQ(which_opt("-mips2"), 51);
  EXPECT_EQ(which_opt("-r6000LWL"), 66);
  // 80 is the answer when no option matches. An empty text gets it too, and so does "-eb", because
  // case counts.
  EXPECT_EQ(which_opt("-bogus"), 80);
  EXPECT_EQ(which_opt(""), 80);
  EXPECT_EQ(which_opt("-eb"), 80);
}

TEST_F(Diag, ArgumentsInFixedBuffers) {
  std::string forty(40, 'a');
  std::string long_name(1100, 'n');
  char prog[] = "ostrel", a1[] = "-O2";
  std::vector<char> a2(forty.begin(), forty.end()), a3(long_name.begin(), long_name.end());
  a2.push_back('\0');
  a3.push_back('\0');
  char *argv[] = {prog, a1, a2.data(), a3.data(), nullptr};
  rt::init_args(4, argv);
  char l[32];
  get_lstring(1, l);
  EXPECT_STREQ(l, "-O2");
  get_lstring(2, l);
  // Of the 40 characters, 31 fit in the 32-byte buffer beside the terminating NUL. The
  // 1100-character argument is cut to 1023 in the same way.
  EXPECT_EQ(std::string(l), forty.substr(0, 31));
  get_lstring(9, l);  // past the last argument: blanks, so empty
  EXPECT_STREQ(l, "");
  static char s[1024];
  get_sstring(3, s);
  EXPECT_EQ(std::strlen(s), 1023u);
}

TEST_F(Diag, GrowArray) {
  int32_t count = 0;
  auto *a = grow<int32_t>(count, 5, nullptr, true);
  EXPECT_EQ(count, 1024);
  EXPECT_EQ(a[1023], 0);
  a[7] = 77;
  // The 1024 elements are not enough for 1500, so the count goes to 2048. Old elements keep their
  // values and the added ones are zeroed. The returned pointer replaces the old one, which must
  // not be used again.
  a = grow<int32_t>(count, 1500, a, true);
  EXPECT_EQ(count, 2048);
  EXPECT_EQ(a[7], 77);
  EXPECT_EQ(a[2047], 0);
  std::free(a);
  count = 1024;
  // 5000 is more than twice 1024, so the count becomes 5001, one above the request. Starting from
  // zero, 3000 gives 3001 likewise.
  auto *b = grow<int32_t>(count, 5000, static_cast<int32_t *>(std::malloc(1024 * 4)), false);
  EXPECT_EQ(count, 5001);
  std::free(b);
  count = 0;
  b = grow<int32_t>(count, 3000, nullptr, false);
  EXPECT_EQ(count, 3001);
  std::free(b);
}

TEST_F(Diag, SmallServices) {
  char m[81];
  std::memset(m, ' ', 80);
  m[80] = 0;
  // An all-blank field gives its full width of 80, not 0. With "abc" in front, the result is 3.
  EXPECT_EQ(eindex(m), 80);
  std::memcpy(m, "abc", 3);
  EXPECT_EQ(eindex(m), 3);
  char buf[32];
  ltoa(-123, buf);
  EXPECT_STREQ(buf, "-123");
  EXPECT_EQ(filesize(nullptr), -1);
  FILE *f = std::tmpfile();
  std::fputs("12345", f);
  // The flush moves the five bytes from the stdio buffer into the file before its size is asked
  // for.
  std::fflush(f);
  EXPECT_EQ(filesize(f), 5);
  std::fclose(f);
}

TEST(DiagDeath, OutOfMemoryEndsTheRun) {
  EXPECT_EXIT(
      {
        reset_assembler();
        int32_t count = 1 << 30;
        grow_array(count, (1 << 30) + 1, 1u << 20, nullptr, false);
      },
      ::testing::ExitedWithCode(1), "ostrel: Error: , line 0: ");
}

}  // namespace
