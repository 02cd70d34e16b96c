// vornic's data files: each kind recognised by its first word, every check
// with its exact text, and the outputs, on files a test generator writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles.h"

namespace {

using vornic::Files;
using vornic::Options;

// The second word of a basic-block file is checked against kHash. Ten four-byte instructions make
// the 40 bytes, so the address list in prog.Addrs ends in 10 and prog.Percounts holds ten counts.
constexpr uint32_t kHash = 0x12345678, kTextSize = 40;  // 10 instructions

// Writes each word most significant byte first unless little is set: 0x0F0E0010 becomes 0F 0E 00
// 10, or 10 00 0E 0F with little. The shifts make the result independent of the host's own byte
// order.
void put_words(const std::string &path, const std::vector<uint32_t> &w, bool little = false) {
  std::ofstream f(path, std::ios::binary);
  for (uint32_t v : w) {
    unsigned char b[4];
    for (int k = 0; k < 4; ++k) b[little ? k : 3 - k] = (unsigned char)(v >> (8 * k));
    f.write(reinterpret_cast<char *>(b), 4);
  }
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// gtest's death-test patterns are POSIX extended expressions.
std::string literal(const std::string &s) {
  // The anchors make the pattern cover all of standard error, so an extra line before or after the
  // message fails the test.
  std::string r = "^";
  for (char c : s) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r + "$";
}

// Each test runs inside a fresh directory, so the files have short relative names in options and
// messages, and one test's outputs cannot be mistaken for another's.
class DataFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "datafiles.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);
    std::ofstream("prog") << "program";
    // Data files are newer than the program.
    struct utimbuf old = {1000000, 1000000};
    utime("prog", &old);
    // Seven words, 28 bytes. The list after the two header words has one entry more than
    // prog.Counts has counts, its last being the text's length in instructions; short.Counts lacks
    // one count and long.Addrs ends in 11 to break these two rules.
    put_words("prog.Addrs", {0x0F0E0010, kHash, 0, 4, 0, 7, 10});
    put_words("prog.Counts", {0x0F0E0011, kHash, 1, 5, 4, 9});
    put_words("le.Counts", {0x0F0E0011, kHash, 2, 3, 4, 5}, true);
    put_words("other.Counts", {0x0F0E0011, kHash + 1, 1, 5, 4, 9});
    put_words("short.Counts", {0x0F0E0011, kHash, 1, 5, 4});
    put_words("prog.Percounts", {0x0F0E0012, kHash, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    put_words("long.Addrs", {0x0F0E0010, kHash, 0, 4, 0, 7, 11});
    // Sample files: samples and counts of 16 bytes of text.
    put_words("mon.a", {0x0F0E0007, 0x400000, 0x400010, 8, 8, 0x00010002, 0x00030004, 5, 6});
    // Five header words, then 8 bytes of samples and 8 of counts: 36 bytes. mon.size stops one
    // word earlier.
    put_words("mon.b", {0x0F0E0007, 0x400000, 0x400010, 8, 8, 0, 0, 0, 0});
    put_words("mon.c", {0x0F0E0007, 0x400000, 0x400020, 8, 8, 0, 0, 0, 0});
    put_words("mon.bad", {0x0F0F0007, 0x400000, 0x400010, 8, 8, 0, 0, 0, 0});
    put_words("mon.size", {0x0F0E0007, 0x400000, 0x400010, 8, 8, 0, 0, 0});
    // Seven bytes, one less than the two words that start a basic-block file.
    std::ofstream("tiny") << "1234567";
  }
  void TearDown() override { ASSERT_EQ(chdir(".."), 0); }

  Options opts(std::vector<std::string> files, bool zalto = true) {
    Options o;
    o.executable = "prog";
    o.data_files = files;
    o.word[vornic::kZalto] = zalto;
    return o;
  }
};

TEST_F(DataFiles, BasicBlockFiles) {
  Options o = opts({"prog.Addrs", "prog.Counts", "le.Counts", "prog.Percounts"});
  o.set[vornic::kMerge] = true;
  o.text[vornic::kMerge] = "m.Counts";
  testing::internal::CaptureStderr();
  Files f = vornic::open_files(o, 0, kHash, kTextSize);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(f.addrs, nullptr);
  EXPECT_EQ(f.addrs_size, 28);
  // The stream is left just past the two header words, ready for the first address.
  EXPECT_EQ(std::ftell(f.addrs), 8);
  ASSERT_EQ(f.counts.size(), 2u);
  EXPECT_EQ(f.counts[0].order, 0);
  EXPECT_EQ(f.counts[1].order, 1);  // written by a little-endian program
  ASSERT_EQ(f.percounts.size(), 1u);
  EXPECT_EQ(f.kinds, 6);
  // merge1 is still open and slurp reads by name, so buffered bytes must reach the file first.
  std::fflush(f.merge1);
  // The explicit length is needed because the header contains a NUL byte.
  EXPECT_EQ(slurp("m.Counts"), std::string("\x0f\x0e\x00\x11\x12\x34\x56\x78", 8));
}

TEST_F(DataFiles, Refusals) {
  const std::string hint = " (Maybe it's the zaltofied executable? You should specify the original.)\n";
  struct {
    std::vector<std::string> files;
    bool zalto;
    std::string err;
  } cases[] = {
      {{"tiny"}, true, "'tiny' is too short to be a profile\n"},
      {{"prog.Addrs", "prog.Addrs", "prog.Counts"}, true, "Duplicate bbaddrs file prog.Addrs\n"},
      {{"prog.Addrs", "other.Counts"}, true, "bbcounts file 'other.Counts' does not match executable 'prog'\n" + hint},
      {{"long.Addrs", "prog.Counts"}, true, "bbaddrs file 'long.Addrs' does not match length of executable 'prog'\n"},
      {{"prog.Addrs", "short.Counts"}, true, "bbcounts file size does not match bbaddrs file size\n"},
      {{"prog.Counts"}, false, "Assuming -zalto, but bbaddrs file is missing\n"},
      {{"prog.Counts"}, true, "bbaddrs file is missing\n"},
      {{"prog.Addrs"}, false, "Assuming -zalto, but bbcounts file is missing\n"},
      {{"prog.Addrs", "prog.Counts", "mon.a"}, true, "Cannot use mon.out file 'mon.a' with -zalto\n"},
      {{"prog.Addrs", "mon.a"}, false, "Cannot use mon.out file 'mon.a' with -zalto, bbaddrs, or bbcounts files\n"},
      {{"mon.a", "prog.Counts"}, false, "Cannot use bbcounts file 'prog.Counts' with mon.out files\n"},
      {{"mon.a", "mon.c"}, false, "Header of file 'mon.c' disagrees with that of previous mon.out file\n"},
      {{"mon.bad"}, false, "Profile data file 'mon.bad' does not have a valid header\n"},
      {{"mon.size"}, false, "Size of mon.out file 'mon.size' disagrees with its header\n"},
      {{"nosuch"}, true, "nosuch: No such file or directory\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.err);
    Options o = opts(c.files, c.zalto);
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the loop. The 16
    // equals the span from 0x400000 to 0x400010 in mon.a's header.
    EXPECT_EXIT(vornic::open_files(o, 16, kHash, kTextSize), testing::ExitedWithCode(1), literal(c.err));
  }
  Options o = opts({"mon.a"}, false);
  EXPECT_EXIT(vornic::open_files(o, 0, kHash, kTextSize), testing::ExitedWithCode(1),
              literal("Symbol 'eprol' or 'etext' missing from text (you must either compile program\nwith '-p' and "
                      "use 'vornic', or process it with 'zalto' and use 'vornic -zalto')\n"));
  // 20 bytes of text against the 16 in the header; the 0 above stands for missing symbols instead.
  EXPECT_EXIT(vornic::open_files(o, 20, kHash, kTextSize), testing::ExitedWithCode(1),
              literal("executable 'prog' conflicts with header of mon.out file 'mon.a'\n"));
}

TEST_F(DataFiles, SampleFilesAndTheirMerge) {
  Options o = opts({"mon.a", "mon.b"}, false);
  o.set[vornic::kMerge] = true;
  o.text[vornic::kMerge] = "m.out";
  Files f = vornic::open_files(o, 16, kHash, kTextSize);
  EXPECT_EQ(f.kinds, 7);
  EXPECT_EQ(f.samples.size(), 2u);
  EXPECT_EQ(f.counts.size(), 2u);
  EXPECT_NE(f.counts[0].f, f.samples[0]);  // a stream of its own
  EXPECT_DOUBLE_EQ(f.text_per_cell, 2.0);
  EXPECT_EQ(std::ftell(f.merge1), 20);
  std::fflush(f.merge1);
  std::string m = slurp("m.out");
  ASSERT_EQ(m.size(), 36u);
  EXPECT_EQ(m.substr(0, 20), slurp("mon.a").substr(0, 20));
  // mon.a holds nonzero samples and counts, yet the body is still zeros: open_files lays out the
  // merged file without adding anything up.
  EXPECT_EQ(m.substr(20), std::string(16, '\0'));
}

TEST_F(DataFiles, PredatesIsAWarning) {
  // This time lies in 2033, later than that of the data files SetUp has just written.
  struct utimbuf newer = {2000000000, 2000000000};
  utime("prog", &newer);
  Options o = opts({"prog.Addrs", "prog.Counts"});
  testing::internal::CaptureStderr();
  vornic::open_files(o, 0, kHash, kTextSize);
  // Warnings come in the order the files were given, and the call returns instead of exiting.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Profile data file 'prog.Addrs' predates executable 'prog'\n"
            "Warning: Profile data file 'prog.Counts' predates executable 'prog'\n");
}

}  // namespace
