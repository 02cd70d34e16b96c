// The block copy: whole copies across block boundaries, an early end of
// input, a failing read and a write cut short by a file-size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/forward.h"

namespace {

std::string tmp(const char *name) {
  const char *d = std::getenv("TMPDIR");
  return std::string(d ? d : ".") + "/" + name;
}

std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return v;
}

int make_source(const std::string &path, const std::vector<unsigned char> &bytes) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::vector<unsigned char> contents(int fd) {
  struct stat st;
  fstat(fd, &st);
  std::vector<unsigned char> v(size_t(st.st_size));
  EXPECT_EQ(pread(fd, v.data(), v.size(), 0), ssize_t(v.size()));
  return v;
}

TEST(Forward, CopiesWholeAndPartialBlocks) {
  for (size_t n : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(10000)}) {
    auto src = pattern(12000);
    int in = make_source(tmp("fw_in"), src);
    int out = open(tmp("fw_out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    EXPECT_EQ(plat::forward(in, out, long(n)), long(n)) << n;
    auto got = contents(out);
    ASSERT_EQ(got.size(), n);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), src.begin())) << n;
    // The input stands right after what was copied.
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), off_t(n));
    close(in);
    close(out);
  }
}

TEST(Forward, EndOfInputEndsEarly) {
  auto src = pattern(5000);
  int in = make_source(tmp("fw_in2"), src);
  int out = open(tmp("fw_out2").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(plat::forward(in, out, 9000), 5000);
  EXPECT_EQ(contents(out), src);
  close(in);
  close(out);
}

TEST(Forward, FailingReadReturnsItsResult) {
  int out = open(tmp("fw_out3").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  int wronly = open(tmp("fw_out3").c_str(), O_WRONLY);
  EXPECT_EQ(plat::forward(wronly, out, 100), -1);  // reading a write-only descriptor
  close(wronly);
  close(out);
}

// Under a 5000-byte file-size limit the second 4096-byte block is cut to
// 904 bytes, and that count comes back at once.
TEST(Forward, ShortWriteReturnsThatWritesCount) {
  auto src = pattern(12000);
  int in = make_source(tmp("fw_in4"), src);
  std::string outname = tmp("fw_out4");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl{5000, 5000};
    setrlimit(RLIMIT_FSIZE, &rl);
    int out = open(outname.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    long r = plat::forward(in, out, 12000);
    _exit(r == 904 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st;
  ASSERT_EQ(stat(outname.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5000);
  close(in);
}

}  // namespace
