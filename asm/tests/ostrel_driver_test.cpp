// ostrel's command line and start-up settings, read from the globals the
// options set, the symbol-table names derived from the input's name, and the
// input read record by record through its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "diag.h"
#include "driver.h"
#include "globals.h"
#include "objwriter.h"
#include "reader.h"
#include "state.h"
#include "timing.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Messages before any source position carry an empty file and line 0.
// Runs initialize over the arguments; returns what it wrote to stderr.
std::string init(std::vector<std::string> args) {
  args.insert(args.begin(), "ostrel");
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CaptureStderr();
  initialize(int(args.size()), argv.data());
  return GetCapturedStderr();
}

TEST(OstrelDriver, Defaults) {
  EXPECT_EQ(init({}), "");
  EXPECT_STREQ(binasm_input_name, "binasm");
  EXPECT_STREQ(outname, "b.out");
  EXPECT_EQ(optflag, 1);
  EXPECT_EQ(profileflag, 1);
  EXPECT_EQ(debugflag, 0);
  EXPECT_TRUE(bigendian);
  EXPECT_FALSE(sexchange);
  EXPECT_EQ(isa, 0);
  EXPECT_EQ(gprelsize, 8);
  // Below -O2 the scheduler's optimisations are off.
  EXPECT_FALSE(peep_opt);
  EXPECT_EQ(realsegments, 1u << 0 | 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 9);
}

TEST(OstrelDriver, ProcessorOptionsInOrder) {
  // The timing model of the last processor option that changes isa wins:
  // R6000 multiplies take 17 cycles and pipeline floating point 4 deep,
  // MIPS II multiplies take 10; the R4000 divides in 69.
  reset_timing();
  init({"-mips2", "-r6000"});
  EXPECT_EQ(isa, 1);
  EXPECT_EQ(fp_hack_flag, 0);
  EXPECT_EQ(multiply_latency, 17);
  EXPECT_EQ(fp_pipelining, 4);
  reset_timing();
  init({"-r6000", "-mips2"});
  EXPECT_EQ(isa, 1);
  EXPECT_EQ(multiply_latency, 17);
  EXPECT_EQ(fp_pipelining, 4);
  reset_timing();
  init({"-mips2"});
  EXPECT_EQ(multiply_latency, 10);
  EXPECT_EQ(fp_pipelining, 2);
  reset_timing();
  init({"-mips3", "-r3000"});
  EXPECT_EQ(isa, 0);
  EXPECT_EQ(fp_hack_flag, 0);
  EXPECT_EQ(divide_latency, 69);
  init({"-mips4"});
  EXPECT_EQ(isa, 3);
  init({"-f2", "-r4000"});
  EXPECT_EQ(isa, 2);
  EXPECT_EQ(fp_hack_flag, 0);
}

TEST(OstrelDriver, OptimisationAndDebugLevels) {
  init({"-O3"});
  EXPECT_EQ(optflag, 3);
  EXPECT_TRUE(non_pic_flag);
  EXPECT_TRUE(peep_opt);
  init({"-O2", "-g1"});
  EXPECT_EQ(debugflag, 1);
  EXPECT_FALSE(peep_opt);
  EXPECT_FALSE(symregs_opt);
  EXPECT_FALSE(swpipe_opt);
  init({"-O2", "-p2"});
  EXPECT_EQ(profileflag, 2);
  EXPECT_EQ(debugflag, 3);
  EXPECT_TRUE(peep_opt);
  EXPECT_TRUE(symregs_opt);
  init({"-O", "-g"});
  EXPECT_EQ(optflag, 2);
  EXPECT_EQ(debugflag, 2);
}

TEST(OstrelDriver, ValuesAndSwitches) {
  init({"-G", "0", "-EL", "-o", "x.o", "-t", "y.T", "-swpdbg", "3", "-excpt", "-no_swapping",
        "-align16", "-nopool", "-RD", "-M", "in.G"});
  EXPECT_EQ(gprelsize, 0);
  EXPECT_FALSE(bigendian);
  EXPECT_TRUE(sexchange);
  EXPECT_STREQ(outname, "x.o");
  EXPECT_STREQ(symtab_name, "y.T");
  EXPECT_EQ(swpipe_debug, 3);
  EXPECT_TRUE(excpt_opt);
  EXPECT_TRUE(realsegments & 1u << 7 && realsegments & 1u << 8);
  EXPECT_FALSE(opts.on[kSwapping]);
  EXPECT_TRUE(opts.on[kSwapping - 1]);
  EXPECT_EQ(opts.align, 1);
  EXPECT_FALSE(fp_pool_flag);
  EXPECT_TRUE(realdelays);
  EXPECT_TRUE(moxieflag);
  EXPECT_STREQ(binasm_input_name, "in.G");
  init({"-G", "abc"});
  EXPECT_EQ(gprelsize, 0);
}

TEST(OstrelDriver, UnknownOptionsAndExtraFiles) {
  EXPECT_EQ(init({"-T"}), "ostrel: Warning: , line 0: unknown option: -T\n");
  EXPECT_EQ(init({"-r6000LWL"}), "ostrel: Warning: , line 0: unknown option: -r6000LWL\n");
  // Only the first 31 characters of an option are read.
  EXPECT_EQ(init({"-no_branch_to_jump_and_more_than_31"}),
            "ostrel: Warning: , line 0: unknown option: -no_branch_to_jump_and_more_tha\n");
  EXPECT_EQ(init({"a.G", "b.G"}), "ostrel: Warning: , line 0: too many file names on command line\n");
  EXPECT_STREQ(binasm_input_name, "a.G");
  EXPECT_EQ(severity, kWarning);
}

// The symbol-table name do_symfile derives (the file is missing, so the
// message names it).
std::string derived_name(const std::string &input) {
  init({input});
  CaptureStderr();
  do_symfile();
  return GetCapturedStderr();
}

TEST(OstrelDriver, SymbolTableNames) {
  EXPECT_EQ(derived_name("prog.G"), "ostrel: Error: , line 0: prog.T: No such file or directory\n");
  EXPECT_EQ(derived_name("prog"), "ostrel: Error: , line 0: prog.T: No such file or directory\n");
  EXPECT_EQ(derived_name("x.G.s"), "ostrel: Error: , line 0: x.G.s.T: No such file or directory\n");
  EXPECT_EQ(derived_name(".G"), "ostrel: Error: , line 0: .G.T: No such file or directory\n");
  EXPECT_EQ(severity, kError);
}

// ---- The input ----

// A file of `records` records whose bytes all differ from their neighbours'
// (byte j is j * 7 + j / 251, low eight bits), so a record read from the wrong
// place shows.
std::vector<unsigned char> pattern_file(const char *name, size_t records) {
  std::vector<unsigned char> bytes(records * kBinasmRecordSize);
  for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<unsigned char>(j * 7 + j / 251);
  FILE *f = std::fopen(name, "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  return bytes;
}

std::vector<unsigned char> current_bytes() {
  const binasm_rec &r = binasm_current();
  return {r.bytes, r.bytes + kBinasmRecordSize};
}

std::vector<unsigned char> record_of(const std::vector<unsigned char> &file, size_t k) {
  return {file.begin() + std::ptrdiff_t(k * kBinasmRecordSize),
          file.begin() + std::ptrdiff_t((k + 1) * kBinasmRecordSize)};
}

// The reader holds a window of the file, not the file: records and a text
// read across the window's end (16384 records) and to the file's last record
// come out as the file has them.
TEST(OstrelInput, RecordsAndTextAcrossTheWindow) {
  reset_assembler();
  constexpr size_t kRecords = 16384 * 2 + 40;
  const std::vector<unsigned char> file = pattern_file("window.G", kRecords);
  ASSERT_TRUE(binasm_open("window.G"));
  EXPECT_EQ(binasm_record_count(), kRecords);
  EXPECT_TRUE(binasm_whole_records());
  EXPECT_EQ(current_bytes(), record_of(file, 0));
  size_t pos = 0;
  for (; pos < 16384 - 3; ++pos) ASSERT_TRUE(binasm_get_second());
  EXPECT_EQ(current_bytes(), record_of(file, pos));
  // 100 characters: records pos + 1 .. pos + 7, the window ending after pos + 2.
  std::string text;
  ASSERT_TRUE(binasm_take_text(100, text));
  pos += 7;
  EXPECT_EQ(text, std::string(file.begin() + std::ptrdiff_t((16384 - 2) * kBinasmRecordSize),
                              file.begin() + std::ptrdiff_t((16384 - 2) * kBinasmRecordSize + 100)));
  EXPECT_EQ(current_bytes(), record_of(file, pos));
  for (; pos < kRecords - 1; ++pos) ASSERT_TRUE(binasm_get_second());
  EXPECT_EQ(current_bytes(), record_of(file, kRecords - 1));
  EXPECT_FALSE(binasm_eof());
  // A text longer than the records left is refused before anything is read.
  CaptureStderr();
  EXPECT_FALSE(binasm_take_text(17, text));
  EXPECT_NE(GetCapturedStderr().find("Obsolete or corrupt binasm file"), std::string::npos);
  EXPECT_TRUE(binasm_eof());
  binasm_close();
}

// A file cut short while it is read (its records past the first window
// gone) ends the input as a corrupt file, not with bytes that are not there.
TEST(OstrelInput, FileCutWhileRead) {
  reset_assembler();
  constexpr size_t kRecords = 16384 + 10;
  const std::vector<unsigned char> file = pattern_file("cut.G", kRecords);
  ASSERT_TRUE(binasm_open("cut.G"));
  ASSERT_EQ(truncate("cut.G", off_t(16384 * kBinasmRecordSize)), 0);
  size_t pos = 0;
  for (; pos < 16384 - 1; ++pos) ASSERT_TRUE(binasm_get_second());
  EXPECT_EQ(current_bytes(), record_of(file, pos));
  CaptureStderr();
  binasm_get_second();
  EXPECT_NE(GetCapturedStderr().find("Obsolete or corrupt binasm file"), std::string::npos);
  EXPECT_TRUE(binasm_eof());
  EXPECT_EQ(severity, kError);
  binasm_close();
}

}  // namespace
