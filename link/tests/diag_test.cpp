// The message classes: prefixes, counting, silencing and ending; the
// program-name line; deferred gp warnings; the -y trace; the libraries'
// messages bound to the same writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "diag.h"
#include "objfile.h"
#include "output.h"
#include "tables.h"
#include "tt.h"

// libobj's own fatal report, called here as the library would call it.
[[noreturn]] void obj_msg_fatal(const char *fmt, ...);

namespace {

// Each test starts with an archive member as the current object: name holds the archive and
// ar_name the member, which is why prefixes read libx.a(m.o). The tests change the member and the
// global settings freely, because SetUp and TearDown reset the state around them.
struct DiagTest : ::testing::Test {
  obj_file member{};
  void SetUp() override {
    fresh();
    progname = "telmar";
    bind_library_messages();
    member.name = const_cast<char *>("libx.a");
    member.ar_name = const_cast<char *>("m.o");
    cur_obj = &member;
  }
  void TearDown() override { reset_globals(); }
};

const std::string kUsage = "telmar: Usage: telmar [options] file [...]\n";

TEST_F(DiagTest, ClassesPrefixCountAndEnd) {
  struct Case {
    int cls;
    // The rows show that the two settings silence different classes: Sflag stops 7 and 8 but not 6
    // or 10, while a warn_lev of 1 stops 6 but not 7. A silenced warning of class 6 or 9 still
    // raises the count.
    int Sflag, warn_lev;
    const char *printed;  // after the name line; null: nothing at all
    int errors, warnings;
    // True when error does not return. exit_status then gives 1, and it gives -1 when the call
    // comes back.
    bool ends;
  } cases[] = {
      {1, 0, 0, "msg\n", 1, 0, true},
      {2, 0, 0, "msg\ntelmar: Usage: telmar [options] file [...]\n", 1, 0, true},
      {3, 0, 0, "Internal error in telmar: msg\n", 1, 0, true},
      {4, 0, 0, "Object file format error in: libx.a(m.o): msg\n", 1, 0, true},
      {5, 0, 0, "Internal limit reached in telmar: msg\n", 1, 0, true},
      {6, 0, 0, "libx.a(m.o): msg\n", 0, 1, false},
      {6, 0, 1, nullptr, 0, 1, false},
      {6, 1, 0, "libx.a(m.o): msg\n", 0, 1, false},
      {7, 0, 0, "libx.a(m.o): msg\n", 0, 0, false},
      {7, 1, 0, nullptr, 0, 0, false},
      {7, 0, 1, "libx.a(m.o): msg\n", 0, 0, false},
      {8, 0, 0, "msg\n", 0, 0, false},
      {8, 1, 0, nullptr, 0, 0, false},
      {9, 0, 0, "msg\n", 0, 1, false},
      {9, 0, 3, nullptr, 0, 1, false},
      {10, 0, 0, "libx.a(m.o): msg\n", 1, 0, false},
      {10, 1, 1, "libx.a(m.o): msg\n", 1, 0, false},
      {11, 0, 0, "", 0, 0, false},
  };
  for (const auto &c : cases) {
    // Every row needs its own reset: the counts would otherwise add up, and the name line would be
    // missing after the first printed message.
    SetUp();
    Sflag = c.Sflag;
    warn_lev = c.warn_lev;
    ::testing::internal::CaptureStderr();
    int st = exit_status([&] { error(c.cls, "msg\n"); });
    std::string err = ::testing::internal::GetCapturedStderr();
    // A null expects no output at all, not even the name line. Class 11's empty string differs:
    // the name line is still expected, with nothing after it.
    std::string want = c.printed ? std::string("telmar:\n") + c.printed : "";
    EXPECT_EQ(err, want) << "class " << c.cls;
    EXPECT_EQ(errors, c.errors) << "class " << c.cls;
    EXPECT_EQ(warnings, c.warnings) << "class " << c.cls;
    EXPECT_EQ(st, c.ends ? 1 : -1) << "class " << c.cls;
  }
}

TEST_F(DiagTest, NameLineOnlyBeforeTheFirstMessage) {
  ::testing::internal::CaptureStderr();
  error(8, "one\n");
  error(6, "two\n");
  // Class 10 normally carries the object's prefix; with no current object it prints the bare text.
  cur_obj = nullptr;
  error(10, "three\n");
  // For a shared object the prefix is left out, although both names are still set.
  member.kind = K_SHARED;
  cur_obj = &member;
  error(7, "four\n");
  // With no member name the prefix shrinks to the file's name, without parentheses.
  member.ar_name = nullptr;
  member.kind = K_MEMBER;
  error(7, "five\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "telmar:\none\nlibx.a(m.o): two\nthree\nfour\nlibx.a: five\n");
}

// gpwarn holds its text back until dump_gpwarn, and neither the warning count nor the name line is
// touched by it.
TEST_F(DiagTest, GpWarningsPrintedOnceInOrder) {
  gpwarn("first %d\n", 1);
  std::string big(900, 'g');
  gpwarn("%s\n", big.c_str());  // does not fit the first chunk's rest
  gpwarn("third\n");
  EXPECT_EQ(warnings, 0);
  ::testing::internal::CaptureStderr();
  dump_gpwarn();
  // The second dump must add nothing, so the expected text holds each warning once.
  dump_gpwarn();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first 1\n" + big + "\nthird\n");

  fresh();
  warn_lev = 1;
  gpwarn("hidden\n");
  ::testing::internal::CaptureStderr();
  dump_gpwarn();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Of 3000 characters 1023 come out, and nothing marks the cut: neither a newline nor dots are
// added.
TEST_F(DiagTest, GpWarningIsCutAt1023Characters) {
  std::string big(3000, 'w');
  gpwarn("%s", big.c_str());
  ::testing::internal::CaptureStderr();
  dump_gpwarn();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(1023, 'w'));
}

TEST_F(DiagTest, TraceLines) {
  obj_file x{};
  x.name = const_cast<char *>("x.o");
  cur_obj = &x;
  ::testing::internal::CaptureStdout();
  tracesym(0, 6, "foo", 1);
  // The first argument shows up only for a common, as its size, here 16; main's 0x400 below is not
  // printed.
  tracesym(16, 17, "buf", 1);
  tracesym(0x400, 1, "main", 1);
  // A last argument of 0 drops the word external from the line.
  tracesym(0, 14, "s", 0);
  cur_obj = &member;
  // Storage class 24 has no wording of its own, so its number is printed.
  tracesym(0, 24, "odd", 1);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "x.o: reference to external undefined foo\n"
            "x.o: definition of common buf size 16\n"
            "x.o: definition of external text main\n"
            "x.o: definition of small bss s\n"
            "libx.a(m.o): definition of external storage class 24 odd\n");
}

TEST_F(DiagTest, LibraryFatalEndsThroughTheCleanUp) {
  char dir[] = "diagXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string target = std::string(dir) + "/out";
  outputfile = target;
  oflag = 1;
  // The output is open under a temporary name before the failure, and the stat below confirms that
  // there is a file to clean up.
  open_output();
  std::string temp = output_temp_name();
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  ::testing::internal::CaptureStderr();
  int status = exit_status([] { obj_msg_fatal("bad %s\n", "thing"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "telmar:\nbad thing\n");
  EXPECT_EQ(status, 1);
  // Neither the temporary file nor the target may remain, and the descriptor must be back at -1.
  EXPECT_NE(stat(temp.c_str(), &st), 0);
  EXPECT_NE(stat(target.c_str(), &st), 0);
  EXPECT_EQ(fd, -1);
}

TEST_F(DiagTest, AssertionsAndListFailures) {
  ::testing::internal::CaptureStderr();
  // This counts on the assertion standing on the very next line; anything put between the two
  // breaks the expected line number.
  int line = __LINE__ + 1;
  int st = exit_status([] { TELMAR_ASSERT(1 + 1 == 3); });
  EXPECT_EQ(st, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "telmar:\nassertion failed: 1 + 1 == 3 at diag_test.cpp line " + std::to_string(line) +
                "\n");
  SetUp();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([] { list_alloc_failed("hidden"); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "telmar:\ncannot allocate hidden list");
}

// The fault hook (a fuzzing harness's crash) is called for the program's
// own faults only: failed assertions, however they are written, and internal
// errors; never for a refused input, a limit or a warning.
int faults;
void count_fault() { ++faults; }

// The wording matters for class 1: a text starting with "assertion failed" counts as a fault
// there, while the same words in class 4 or 10 do not.
TEST_F(DiagTest, FaultHookOnAssertionsAndInternalErrorsOnly) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*run)();
    int faults;
  } cases[] = {
      {"TELMAR_ASSERT", [] { TELMAR_ASSERT(2 + 2 == 5); }, 1},
      {"an assertion's text of its own", [] { error(1, "assertion failed: %s at %s line %d\n", "x", "f.cpp", 1); }, 1},
      {"class 3", [] { error(3, "bad index\n"); }, 1},
      {"class 1", [] { error(1, "Can't open: x\n"); }, 0},
      {"class 2", [] { error(2, "Unknown flag: -q\n"); }, 0},
      {"class 4", [] { error(4, "assertion failed in the object's own words\n"); }, 0},
      {"class 5", [] { error(5, "too many\n"); }, 0},
      {"class 10", [] {
         // Class 10 returns to its caller, so the explicit exit supplies the status 1 that the
         // loop expects of every case.
         error(10, "assertion failed: a warning's text\n");
         telmar_exit(1);
       }, 0},
  };
  for (const auto &c : cases) {
    SetUp();
    faults = 0;
    telmar_fault_fn = count_fault;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status(c.run), 1) << c.what;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(faults, c.faults) << c.what;
  }
  // Without a hook an assertion ends the run as before.
  SetUp();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([] { TELMAR_ASSERT(false); }), 1);
  ::testing::internal::GetCapturedStderr();
}

TEST_F(DiagTest, InternalLimitPrintsStatisticsWithQ) {
  qflag = 1;
  // This single allocation is what the statistics report as 1; the fixture's own member is not
  // made through allo_obj_file.
  allo_obj_file();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int st = exit_status([] { error(5, "too many %s\n", "things"); });
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "telmar:\nInternal limit reached in telmar: too many things\n");
  EXPECT_EQ(st, 1);
  // Searching backwards from position 0 can only match at the start, so the statistics must open
  // the standard output, while the message itself goes to standard error.
  EXPECT_EQ(out.rfind("telmar: internal data structure statistics:\n", 0), 0u);
  EXPECT_NE(out.find("\tnumber of obj_file entries used = 1\n"), std::string::npos);
}

}  // namespace
