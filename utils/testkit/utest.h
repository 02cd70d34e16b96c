// Helpers the workstation utilities' tests share: running a program with
// its streams captured, and reading and writing whole files.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runcmd.h"

namespace ut {

using namespace runcmd;

inline bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A fresh directory of the test's own under TMPDIR.
inline std::string scratch(const std::string &name) {
  std::string d = tmp() + "/" + name;
  std::system(("rm -rf " + quote(d) + " && mkdir -p " + quote(d)).c_str());
  return d;
}

// Runs a shell command, capturing both streams; standard input is `in`.
inline Result run(const std::string &cmd, const std::string &in = "") { return run_in("", cmd, in); }

// A program running beside the test, its standard error in a file; it is
// ended when the object goes.
class Background {
 public:
  Background(const std::vector<std::string> &argv, const std::string &err_path) : err_(err_path) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!std::freopen(err_.c_str(), "w", stderr)) _exit(126);
      std::vector<char *> args;
      for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Background() { stop(); }
  // Ends the program if it still runs; its exit status (128 + signal when
  // a signal ended it).
  int stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait();
    }
    return status_;
  }
  // Waits up to `ms` for the program to end by itself.
  bool ended_within(int ms) {
    for (int i = 0; i < ms / 20 && pid_ > 0; ++i) {
      int st;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        record(st);
        return true;
      }
      usleep(20000);
    }
    return pid_ <= 0;
  }
  int status() const { return status_; }
  std::string err() const { return slurp(err_); }

 private:
  void wait() {
    int st;
    if (waitpid(pid_, &st, 0) == pid_) record(st);
    pid_ = -1;
  }
  void record(int st) {
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int status_ = -1;
  std::string err_;
};

}  // namespace ut
