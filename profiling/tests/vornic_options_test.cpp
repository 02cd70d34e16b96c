// vornic's command line: prefix matching and its warnings, the option
// kinds, the default data files and the banner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "options.h"

namespace {

using vornic::get_options;
using vornic::Options;

// Runs the option parser inside the test process and compares both the resulting Options and the
// exact stderr text. parse() turns a list of words into an argv, calls get_options and hands both
// results back in a Parsed, while the prefix test calls classify_opt directly. The default-file
// test also depends on process-wide state, the working directory and VORNICDIR, which it sets
// before each parse and puts back or clears at its end.
struct Parsed {
  Options o;
  std::string err;
};

// Parses a command line given as words; stderr is captured.
Parsed parse(std::vector<std::string> words) {
  static std::vector<std::vector<std::string>> keep;  // argv outlives the call
  words.insert(words.begin(), "vornic");
  keep.push_back(words);
  static std::vector<std::vector<char *>> ptrs;
  std::vector<char *> v;
  // The pointers go into the strings held by keep, since words dies on return. When keep grows it
  // moves the inner vectors, but their strings stay where they are, so argv arrays from earlier
  // calls remain valid.
  for (std::string &w : keep.back()) v.push_back(w.data());
  v.push_back(nullptr);
  ptrs.push_back(v);
  testing::internal::CaptureStderr();
  // argc counts the program name but not the closing null pointer, so parse({}) passes 1.
  Parsed p{get_options(int(words.size()), ptrs.back().data()), ""};
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

TEST(VornicOptions, PrefixMatching) {
  struct {
    const char *word;
    int index;
    const char *err;
  } cases[] = {
      {"-d", vornic::kDensity, "Warning: I assume -d means -density\n"},
      {"-z", vornic::kZero, "Warning: I assume -z means -zero\n"},
      {"-p", vornic::kProcedures, ""},
      {"-E", vornic::kExcludeAll, ""},
      {"-linesx", vornic::kLines, "Warning: I assume -linesx means -lines\n"},
      {"-density", vornic::kDensity, ""},
      {"-zalto", vornic::kZalto, ""},
      {"-zer", vornic::kZero, ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.word);
    testing::internal::CaptureStderr();
    // classify_opt takes the word without its dash; the warnings put it back.
    int k = vornic::classify_opt(c.word + 1, vornic::the_table);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(k, c.index);
  }
  // An unknown word gives kBadFlag silently; the "bad flag" warning appears only when get_options
  // parses the whole line.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vornic::classify_opt("x", vornic::the_table), vornic::kBadFlag);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VornicOptions, KindsAndWarnings) {
  Parsed p = parse({"-zalto", "-heavy", "-heavy", "-xyz", "prog"});
  EXPECT_EQ(p.err, "Warning: duplicate flag: -heavy\nWarning: bad flag: -xyz\n");
  EXPECT_EQ(p.o.executable, "prog");
  EXPECT_FALSE(p.o.default_listing);

  // "prog" is not a number, so -clock keeps 8.0 and leaves the word to become the executable.
  p = parse({"-zalto", "-clock", "prog"});
  EXPECT_EQ(p.o.clock, 8.0);
  EXPECT_EQ(p.o.executable, "prog");
  p = parse({"-zalto", "-clock", "33.5", "prog"});
  EXPECT_EQ(p.o.clock, 33.5);
  EXPECT_TRUE(p.o.default_listing);  // -clock selects no listing

  struct {
    const char *value;
    vornic::QuitMode mode;
    uint32_t n;
    const char *err;
  } quits[] = {
      {"20", vornic::kQuitCount, 20, ""},
      {"5%", vornic::kQuitPercent, 5, ""},
      {"90cum%", vornic::kQuitCumulative, 90, ""},
      {"5x", vornic::kQuitNone, 5, "Warning: garbage at end of argument: 5x\n"},
  };
  for (auto &q : quits) {
    p = parse({"-zalto", "-quit", q.value, "prog"});
    EXPECT_EQ(p.o.quit_mode, q.mode) << q.value;
    EXPECT_EQ(p.o.word[vornic::kQuit], q.n) << q.value;
    EXPECT_EQ(p.err, q.err) << q.value;
  }
  // A word that starts with "-" is the next option, so only a blank in
  // front lets a negative number through.
  p = parse({"-zalto", "-blocks", " -5", "prog"});
  // The second blank in the message belongs to the word itself. The word is used up and the value
  // stays 0, yet -blocks still turns the default listing off.
  EXPECT_EQ(p.err, "Should be a nonnegative integer:  -5\n");
  EXPECT_EQ(p.o.word[vornic::kBlocks], 0u);
  EXPECT_FALSE(p.o.default_listing);
  p = parse({"-zalto", "-blocks", "64k", "prog"});
  EXPECT_EQ(p.err, "Warning: garbage at end of argument: 64k\n");
  EXPECT_EQ(p.o.word[vornic::kBlocks], 64u);

  p = parse({"-zalto", "-only", "main", "-only", "leaf", "prog"});
  EXPECT_EQ(p.o.only, (std::vector<std::string>{"main", "leaf"}));
  EXPECT_EQ(p.o.word[vornic::kOnlyAll], 0u);
  // Unlike -only, which leaves kOnlyAll at 0, the capitalised -Exclude records the name and also
  // sets kExcludeAll.
  p = parse({"-zalto", "-Exclude", "main", "prog"});
  EXPECT_EQ(p.o.exclude, (std::vector<std::string>{"main"}));
  EXPECT_EQ(p.o.word[vornic::kExcludeAll], 1u);

  p = parse({"-zalto", "-merge", "m.Counts", "prog"});
  EXPECT_EQ(p.o.text[vornic::kMerge], "m.Counts");
  EXPECT_FALSE(p.o.default_listing);
  // With no word left, the option is still marked as set, with empty text.
  p = parse({"-zalto", "prog", "-feedback"});
  EXPECT_EQ(p.err, "Warning: Missing argument after -feedback\n");
  EXPECT_TRUE(p.o.set[vornic::kFeedback]);
  EXPECT_EQ(p.o.text[vornic::kFeedback], "");
}

// Default data files, in a directory of the test's own.
TEST(VornicOptions, DefaultDataFiles) {
  // mkdtemp writes the final name over the X's, so this must be a writable array. The path is
  // relative, which lets chdir("..") lead back.
  char tmpl[] = "vornicdir.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  unsetenv("VORNICDIR");
  Parsed p = parse({});
  EXPECT_EQ(p.o.executable, "a.out");
  EXPECT_EQ(p.o.data_files, (std::vector<std::string>{"a.out.Addrs", "a.out.Counts"}));

  mkdir("v", 0755);
  // Only digits, a dot and the exact base name qualify: 1.prog and 22.prog pass, while x.prog,
  // 3.progx and .prog fail.
  for (const char *f : {"v/1.prog", "v/22.prog", "v/x.prog", "v/3.progx", "v/.prog"}) std::ofstream(f) << "";
  setenv("VORNICDIR", "v", 1);
  p = parse({"dir/prog"});
  std::vector<std::string> got = p.o.data_files;
  // Directory entries come in no fixed order, so sort before comparing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"v/1.prog", "v/22.prog"}));
  setenv("VORNICDIR", "nosuchdir", 1);
  p = parse({"prog"});
  EXPECT_EQ(p.o.data_files, (std::vector<std::string>{"prog.Addrs", "prog.Counts"}));

  std::ofstream("mon.out") << "";
  setenv("VORNICDIR", "v", 1);
  // mon.out wins even though VORNICDIR is set.
  p = parse({});
  EXPECT_EQ(p.o.data_files, (std::vector<std::string>{"./mon.out"}));
  // -zalto never looks at mon.out.
  p = parse({"-zalto", "prog"});
  EXPECT_EQ(p.o.data_files, (std::vector<std::string>{"prog.Addrs", "prog.Counts"}));
  // Named data files are taken as they are.
  p = parse({"prog", "a", "b"});
  EXPECT_EQ(p.o.data_files, (std::vector<std::string>{"a", "b"}));
  unsetenv("VORNICDIR");
  ASSERT_EQ(chdir(".."), 0);
}

TEST(VornicOptions, Banner) {
  Parsed p = parse({"-zalto", "two words", "prog.Addrs"});
  testing::internal::CaptureStdout();
  vornic::timestamp(p.o, 0);
  std::string out = testing::internal::GetCapturedStdout();
  time_t t = 0;
  std::string when = std::ctime(&t);
  // ctime ends its text with a newline, which the banner does not have at that point.
  when.pop_back();
  EXPECT_EQ(out, "Profile listing generated " + when + " with:\n   vornic -zalto 'two words' prog.Addrs \n\n");
}

}  // namespace
