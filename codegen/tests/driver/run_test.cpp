// Whole runs of the driver in-process: the temporary file's life, the
// version stamp at the head of the binasm file, -v.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "binasm_file.h"
#include "driver.h"
#include "testsupport/ucode_image.h"
#include "ucode.h"

namespace {

std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// rfind with a start position of 0 can match at index 0 alone, so this counts the directory
// entries whose name begins with palvintmp.
int count_temps() {
  int n = 0;
  DIR *d = opendir(".");
  while (dirent *e = readdir(d))
    if (std::string(e->d_name).rfind("palvintmp", 0) == 0) ++n;
  closedir(d);
  return n;
}

// Takes the arguments by value because argv points into their characters; args must not change
// once the pointers are collected. The program name goes in front as argv[0].
int run(std::vector<std::string> args) {
  args.insert(args.begin(), "palvin");
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  return palvin_main(int(argv.size()), argv.data());
}

class Run : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ofstream("r.desc") << "file 1 \"r.c\"\nendfile\n";
    std::string cmd = std::string(std::getenv("MIPS_BIN_DIR")) + "/testsupport/symtab/mksymt r.desc r.T";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The symbol table name follows from the input name, so cut.F needs its own cut.T to get as
    // far as reading u-code.
    ASSERT_EQ(std::system("cp r.T cut.T"), 0);
    // BGN 0 3 0; STP 0
    ucode_test::Image whole, cut;
    cut.w0(Ubgn, 0, 0, 0).w(0).w(3).w(0);
    // whole repeats the words of cut and adds STP, so the two inputs differ in nothing but their
    // ending.
    whole.append(cut).w0(Ustp, 0, 0, 0).w(0);
    ASSERT_TRUE(whole.write_file("r.F"));
    ASSERT_TRUE(cut.write_file("cut.F"));  // no STP: the input ends early
  }
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Puts the temporary file in the current directory, where count_temps looks; temp_template is
    // global, so TearDown has to put the default back.
    temp_template = std::string(cwd) + "/palvintmpXXXXXX";
  }
  void TearDown() override { temp_template = kDefaultTempTemplate; }
};

TEST_F(Run, BinasmFileStartsWithTheVersionStampAndTheTemporaryFileGoes) {
  ASSERT_EQ(run({"r.F"}), 0);
  std::vector<unsigned char> want = {0, 0, 0, 0, 0, 42, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
  EXPECT_EQ(slurp("r.G"), want);
  EXPECT_EQ(count_temps(), 0);
}

TEST_F(Run, TemporaryFileNamedByTempIsKept) {
  ASSERT_EQ(run({"-temp", "kept.tmp", "-o", "k.G", "r.F"}), 0);
  EXPECT_EQ(access("kept.tmp", F_OK), 0);
  EXPECT_TRUE(slurp("kept.tmp").empty());  // no procedure was compiled
  EXPECT_EQ(slurp("k.G").size(), 16u);
}

TEST_F(Run, TemporaryFileGoesWhenTheRunEndsInAnError) {
  // The run exits in a child process, which shares the working directory, so the count below would
  // see a file it left.
  EXPECT_EXIT(run({"cut.F"}), ::testing::ExitedWithCode(1), ::testing::ContainsRegex("unexpected u-code"));
  EXPECT_EQ(count_temps(), 0);
}

TEST_F(Run, VerboseWritesTheProgramNameAndALineEnd) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run({"-v", "r.F"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "palvin:\n");
}

TEST_F(Run, DerivedSymbolTableNameTooLongIsRefused) {
  std::string input(127, 'n');  // derived .T name: 127 characters, accepted
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run({input}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot read symbol table file\n");
  // The last character gives way to T: 128 characters become 127 n's and a T, one more than the
  // 127 just accepted.
  std::string longer(128, 'n');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run({longer}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "symbol table file name too long: " + longer.substr(0, 127) + "T\n");
}

}  // namespace
