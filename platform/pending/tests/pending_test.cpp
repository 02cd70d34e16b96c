// The temporary-and-rename output: the final name changes only on publish,
// and a discarded or signalled run leaves no temporary behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "platform/pending.h"

namespace {

std::string slurp(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Dot files other than "." and ".." count, so a leftover ".tmp" file shows up in the total.
int entries(const std::string &dir) {
  int n = 0;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  closedir(d);
  return n;
}

struct PendingTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    // mkdtemp fills in the X's in place, so the template must be a writable array. The path is
    // relative to the working directory.
    char t[] = "pendXXXXXX";
    dir = mkdtemp(t);
  }
};

TEST_F(PendingTest, PublishReplacesOnlyAtTheEnd) {
  std::string out = dir + "/out";
  { std::ofstream(out) << "old"; }
  plat::PendingFile p;
  ASSERT_TRUE(p.create(out, 0640));
  ASSERT_EQ(write(p.fd(), "new!", 4), 4);
  EXPECT_EQ(slurp(out), "old");
  struct stat st;
  ASSERT_EQ(stat(p.temp_name(), &st), 0);
  // create sets the mode with fchmod, so 0640 holds even under a umask of 077.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // rfind from position 0 is a prefix test: the temporary must sit beside the final name.
  EXPECT_EQ(std::string(p.temp_name()).rfind(dir + "/", 0), 0u);
  ASSERT_TRUE(p.publish());
  EXPECT_EQ(slurp(out), "new!");
  EXPECT_EQ(entries(dir), 1);
}

TEST_F(PendingTest, DiscardAndDestructorLeaveNothing) {
  std::string out = dir + "/out";
  { std::ofstream(out) << "old"; }
  {
    // The inner scope ends with p still pending, so its destructor does the removal.
    plat::PendingFile p;
    ASSERT_TRUE(p.create(out, 0600));
    ASSERT_EQ(write(p.fd(), "x", 1), 1);
  }
  plat::PendingFile q;
  ASSERT_TRUE(q.create(out, 0600));
  q.discard();
  EXPECT_FALSE(q.pending());
  EXPECT_EQ(slurp(out), "old");
  EXPECT_EQ(entries(dir), 1);
}

TEST_F(PendingTest, SignalPathRemovesEveryArmedTemporary) {
  plat::PendingFile a, b;
  ASSERT_TRUE(a.create(dir + "/a", 0600));
  ASSERT_TRUE(b.create(dir + "/b", 0600));
  EXPECT_EQ(entries(dir), 2);
  // This clears only the static slots; a and b still hold their descriptors, which their
  // destructors close.
  plat::discard_pending_from_signal();
  EXPECT_EQ(entries(dir), 0);
}

TEST_F(PendingTest, FailedRenameKeepsTheTemporaryForDiscard) {
  std::string out = dir + "/sub/out";  // the directory is made after create
  plat::PendingFile p;
  // mkostemp fails before a slot is armed, so p can be used again below.
  EXPECT_FALSE(p.create(out, 0600));  // no such directory
  std::string target = dir + "/t";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  { std::ofstream(target + "/keep") << "k"; }
  ASSERT_TRUE(p.create(target, 0600));  // renaming a file over a non-empty directory fails
  EXPECT_FALSE(p.publish());
  // publish has already closed the descriptor, but the slot stays armed until a rename succeeds.
  EXPECT_TRUE(p.pending());
  p.discard();
  // The one entry left is the directory t; "keep" lies inside it and is not counted.
  EXPECT_EQ(entries(dir), 1);
}

}  // namespace
