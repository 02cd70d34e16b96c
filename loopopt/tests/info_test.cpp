// The dependence information reader on sections written by hand, and on
// truncated or inconsistent copies of them.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddinfo.h"
#include "ddstore.h"

namespace {

void word(std::vector<uint8_t> &v, uint32_t w) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(w >> s));
}

// Block 11: two loops, matrices at 36 (3 x 3) and 45 (2 x 2), ending at 49;
// block 12: loop 0 without a matrix, loop 1 at 85 (2 x 2), ending at 89;
// the STP section (routine 0) ending at 109.
std::vector<uint8_t> two_procedures() {
  std::vector<uint8_t> v;
  for (uint32_t w : {0xffffffffu, 36u, 49u, 11u, 2u, 36u, 45u, 3u, 2u}) word(v, w);
  for (uint8_t b : {0, 0, 0x92, 0, 0, 0, 0, 0, 0, 0, 0xa1, 0, 0}) v.push_back(b);
  for (uint32_t w : {0xffffffffu, 36u, 89u, 12u, 2u, 0u, 85u, 0u, 2u}) word(v, w);
  for (uint8_t b : {0, 0x9f, 0, 0}) v.push_back(b);
  for (uint32_t w : {0xffffffffu, 20u, 109u, 0u, 0u}) word(v, w);
  return v;
}

class InfoReader : public ::testing::Test {
 protected:
  std::string path = ::testing::TempDir() + "loopopt_info_test.dep";
  void write(const std::vector<uint8_t> &v) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!v.empty()) std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
  }
  // The message of the reader's error, or "" when it completed.
  template <class F>
  std::string error_of(F f) {
    ::testing::internal::CaptureStdout();
    try {
      f();
    } catch (const dd_abandon &) {
      return ::testing::internal::GetCapturedStdout();
    }
    ::testing::internal::GetCapturedStdout();
    return "";
  }
  void TearDown() override {
    dd_close();
    std::remove(path.c_str());
  }
};

}  // namespace

TEST_F(InfoReader, FindsEachRoutineAndItsEntries) {
  write(two_procedures());
  dd_initialize(path.c_str());
  EXPECT_EQ(dd_current_header().routine, 11);
  EXPECT_EQ(dd_current_header().num_loops, 2);
  int32_t kind = -1, dist = -1;
  dd_dep_info(1, 2, 1, &kind, &dist);  // 0xa1: anti, distance 1
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(dist, 1);
  dd_dep_info(1, 1, 2, &kind, &dist);  // no dependence recorded
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(dist, 0);
  dd_dep_info(0, 3, 1, &kind, &dist);  // loop 0 is never answered from the file
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(dist, 0);
  dd_dep_info(1, 3, 1, &kind, &dist);  // 3 exceeds the loop's 2 references
  EXPECT_EQ(kind, 1);
  set_routine(12);
  EXPECT_EQ(dd_current_header().size_of_cur_struct, 89);
  dd_dep_info(1, 2, 1, &kind, &dist);  // 0x9f: true, distance 15
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(dist, 15);
  set_routine(0);
  EXPECT_EQ(dd_current_header().num_loops, 0);
  set_routine(11);  // wraps round to the start
  EXPECT_EQ(dd_current_header().size_of_cur_struct, 49);
  EXPECT_EQ(error_of([] { set_routine(13); }), "ERROR : Routine not found in file. \n");
}

TEST_F(InfoReader, RejectsShortAndInconsistentFiles) {
  EXPECT_EQ(error_of([&] { dd_initialize((path + ".missing").c_str()); }),
            "ERROR : Unable to open file for information. \n");
  write({});
  EXPECT_EQ(error_of([&] { dd_initialize(path.c_str()); }), "ERROR : Empty file.\n");
  write({0xff, 0xff, 0xff, 0xff});
  EXPECT_EQ(error_of([&] { dd_initialize(path.c_str()); }), "ERROR : Empty file. \n");
  std::vector<uint8_t> v = two_procedures();
  // Every truncation ends in a message, never a read past the end.
  for (size_t n : {size_t(8), size_t(19), size_t(30), size_t(40)}) {
    write(std::vector<uint8_t>(v.begin(), v.begin() + long(n)));
    EXPECT_NE(error_of([&] { dd_initialize(path.c_str()); }), "") << n;
  }
  // A matrix cut short: found when the matrix is loaded.
  write(std::vector<uint8_t>(v.begin(), v.begin() + 47));
  std::vector<uint8_t> cut(v.begin(), v.begin() + 47);
  cut[11] = 47;  // the section ends where the file does
  write(cut);
  dd_initialize(path.c_str());
  int32_t kind, dist;
  EXPECT_EQ(error_of([&] { dd_dep_info(1, 2, 1, &kind, &dist); }), "ERROR : End of file reached. \n");
  // A loop count far beyond the file is refused before anything is allocated.
  std::vector<uint8_t> huge = v;
  huge[16] = 0x7f;
  write(huge);
  EXPECT_EQ(error_of([&] { dd_initialize(path.c_str()); }), "ERROR : Unable to read from file.\n");
}
