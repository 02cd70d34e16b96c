// Helpers of the profiling tools' end-to-end tests: fixtures by name,
// commands run with their output captured, and qemu's count of each address.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace proftest {

// A fixture by name, or a program given by its full path.
inline std::string fx(const std::string &name) {
  return name[0] == '/' ? name : std::string(FIXTURE_DIR) + "/" + name;
}
std::string zalto_bin() { return std::string(ZALTO_BIN); }

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

inline std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a shell command line with stdout and stderr captured.
inline Result run(const std::string &cmd) {
  static int serial = 0;
  std::string o = "run_out." + std::to_string(getpid()) + "." + std::to_string(serial);
  std::string e = "run_err." + std::to_string(getpid()) + "." + std::to_string(serial++);
  int st = std::system((cmd + " >" + o + " 2>" + e).c_str());
  Result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(o);
  r.err = slurp(e);
  unlink(o.c_str());
  unlink(e.c_str());
  return r;
}

inline std::vector<uint32_t> words_be(const std::string &bytes) {
  std::vector<uint32_t> w;
  for (size_t k = 0; k + 4 <= bytes.size(); k += 4)
    w.push_back(uint32_t(uint8_t(bytes[k])) << 24 | uint32_t(uint8_t(bytes[k + 1])) << 16 |
                uint32_t(uint8_t(bytes[k + 2])) << 8 | uint32_t(uint8_t(bytes[k + 3])));
  return w;
}
inline std::vector<uint32_t> words_le(const std::string &bytes) {
  std::vector<uint32_t> w;
  for (size_t k = 0; k + 4 <= bytes.size(); k += 4)
    w.push_back(uint32_t(uint8_t(bytes[k + 3])) << 24 | uint32_t(uint8_t(bytes[k + 2])) << 16 |
                uint32_t(uint8_t(bytes[k + 1])) << 8 | uint32_t(uint8_t(bytes[k])));
  return w;
}

// How often qemu ran each address (delay slots appear on their own).
inline std::map<uint32_t, uint64_t> qemu_counts(const std::string &qemu, const std::string &prog, const std::string &args,
                                         std::vector<uint32_t> *order = nullptr) {
  std::string log = "qemu.log." + std::to_string(getpid());
  run(qemu + " -singlestep -d exec,nochain -D " + log + " " + prog + " " + args);
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // pc, flags
  std::ifstream f(log);
  std::string l;
  while (std::getline(f, l)) {
    size_t k = l.find("[");
    if (l.compare(0, 6, "Trace ") != 0 || k == std::string::npos) continue;
    size_t s = l.find('/', k);
    seen.push_back({uint32_t(std::stoul(l.substr(s + 1, 8), nullptr, 16)),
                    uint32_t(std::stoul(l.substr(s + 10, 8), nullptr, 16))});
  }
  // After a syscall in a delay slot qemu logs the branch target twice, the
  // first time still in the delay-slot state; that entry ran nothing.
  std::map<uint32_t, uint64_t> c;
  for (size_t k = 0; k < seen.size(); ++k) {
    if (k + 1 < seen.size() && seen[k + 1].first == seen[k].first && (seen[k].second & 0x800)) continue;
    c[seen[k].first]++;
    if (order) order->push_back(seen[k].first);
  }
  unlink(log.c_str());
  return c;
}

}  // namespace proftest
