// What end-to-end tests written in C++ share: running a shell command with
// its streams captured, and reading and writing whole files under TMPDIR.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace runcmd {

inline std::string tmp() { return getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp"; }

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void spit(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}
inline std::string quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
inline std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

struct Result {
  std::string out, err;
  int status = -1;  // exit code, or 128 + the signal that ended the shell
};

// Runs a shell command in `dir` (the current directory when empty),
// capturing both streams; standard input is `in`.
inline Result run_in(const std::string &dir, const std::string &cmd, const std::string &in = "") {
  static int serial = 0;
  std::string base = tmp() + "/.run" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  spit(base + ".in", in);
  std::string full = "( " + (dir.empty() ? "" : "cd " + quote(dir) + " && ") + cmd + " ) <" + quote(base + ".in") +
                     " >" + quote(base + ".out") + " 2>" + quote(base + ".err");
  int st = std::system(full.c_str());
  Result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
  r.out = slurp(base + ".out");
  r.err = slurp(base + ".err");
  for (const char *ext : {".in", ".out", ".err"}) unlink((base + ext).c_str());
  return r;
}

}  // namespace runcmd
