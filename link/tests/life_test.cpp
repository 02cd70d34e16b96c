// The output's life across whole runs of the program: an interrupted or
// terminated link leaves every existing file as it was and no temporary.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, so a deleted file fails the comparison with its old
// contents.
std::string slurp(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A set, because readdir() returns names in no fixed order.
std::set<std::string> entries(const std::string &dir) {
  std::set<std::string> s;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") s.insert(e->d_name);
  closedir(d);
  return s;
}

// Starts telmar in `dir` held open after its output is made, delivers
// `sig` and returns the wait status.
int interrupted_run(const std::string &dir, std::vector<std::string> args, int sig) {
  std::string ready = dir + "/ready";
  pid_t pid = fork();
  if (pid == 0) {
    // The child changes directory, so its "ready" is the file the parent polls as dir/ready. Exit
    // codes 90 and 91 keep a failed start apart from the expected 1.
    if (chdir(dir.c_str()) != 0) _exit(90);
    // An ignored signal stays ignored across execv(), so both are put back to their defaults in
    // case the test runner was started with them ignored.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    setenv("TELMAR_TEST_TAKE", "1", 1);
    setenv("TELMAR_TEST_WRITE", "5000", 1);
    setenv("TELMAR_TEST_HOLD", "ready", 1);
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(TELMAR_TEST_BIN "/telmar", argv.data());
    _exit(91);
  }
  struct stat st;
  // Waits up to 2000 * 5 ms, about ten seconds, so that the signal arrives while the output is
  // half made.
  for (int k = 0; k < 2000 && stat(ready.c_str(), &st) != 0; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(stat(ready.c_str(), &st), 0) << "the run never held";
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  // Removed here so that it does not show up in the caller's directory listing.
  unlink(ready.c_str());
  return status;
}

struct Case {
  int sig;
  bool with_o;
};

class LifeTest : public ::testing::TestWithParam<Case> {};

TEST_P(LifeTest, SignalLeavesEveryFileAsItWas) {
  char t[] = "lifeXXXXXX";
  std::string dir = mkdtemp(t);
  // Each file holds its own name, which makes any change to it easy to detect.
  for (const char *f : {"l.out", "a.out", "out", "x.o"}) std::ofstream(dir + "/" + f) << f;
  std::vector<std::string> args{"telmar", "-non_shared"};
  if (GetParam().with_o) args.insert(args.end(), {"-o", "out"});
  args.push_back("x.o");
  int status = interrupted_run(dir, args, GetParam().sig);
  // The program has to catch the signal, clean up and exit with 1; dying from the signal itself
  // fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  for (const char *f : {"l.out", "a.out", "out", "x.o"}) EXPECT_EQ(slurp(dir + "/" + f), f);
  // An exact match of the listing also rules out a leftover temporary under any name.
  EXPECT_EQ(entries(dir), (std::set<std::string>{"l.out", "a.out", "out", "x.o"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, LifeTest,
                         ::testing::Values(Case{SIGINT, true}, Case{SIGINT, false},
                                           Case{SIGTERM, true}));

}  // namespace
