// Helpers of the profiling tools' end-to-end tests: fixtures by name,
// commands run with their output captured, and qemu's count of each address.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace proftest {

// A fixture by name, or a program given by its full path.
inline std::string fx(const std::string &name) {
  return name[0] == '/' ? name : std::string(FIXTURE_DIR) + "/" + name;
}
inline std::string zalto_bin() { return std::string(ZALTO_BIN); }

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

// nm's text symbols: address -> names.
inline std::multimap<uint32_t, std::string> nm_text(const std::string &prog) {
  std::multimap<uint32_t, std::string> s;
  std::istringstream in(run("mips-linux-gnu-nm " + prog).out);
  std::string a, t, n;
  while (in >> a >> t >> n)
    if (t == "T" || t == "t") s.insert({uint32_t(std::stoul(a, nullptr, 16)), n});
  return s;
}

// objdump's instructions: address -> word, and the end of the text.
inline std::map<uint32_t, uint32_t> objdump_words(const std::string &prog, uint32_t *end) {
  std::map<uint32_t, uint32_t> w;
  static const std::regex re(R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s)");
  std::istringstream in(run("mips-linux-gnu-objdump -d -z " + prog).out);
  std::string l;
  std::smatch m;
  *end = 0;
  while (std::getline(in, l))
    if (std::regex_search(l, m, re)) {
      uint32_t a = uint32_t(std::stoul(m[1], nullptr, 16));
      w[a] = uint32_t(std::stoul(m[2], nullptr, 16));
      if (a + 4 > *end) *end = a + 4;
    }
  return w;
}

struct Prepared {
  std::string prog;
  bool little;
};

// The program instrumented and run once; its count file is prog.Counts.
inline void instrument_and_run(const Prepared &p) {
  run("cp " + fx(p.prog) + " " + p.prog);
  ASSERT_EQ(run(zalto_bin() + " " + p.prog + " -quiet").status, 0);
  unlink((p.prog + ".Counts").c_str());
  run(std::string(p.little ? "qemu-mipsel" : "qemu-mips") + " ./" + p.prog + ".zalto");
  struct stat st;
  ASSERT_EQ(stat((p.prog + ".Counts").c_str(), &st), 0);
}

struct Proc {
  std::string name, file;
  uint32_t addr = 0, instrs = 0;
  uint64_t cycles = 0, own = 0, calls_in = 0;
  struct Site {
    const Proc *from;
    uint64_t count;
  };
  std::vector<Site> sites;
};

// The program's procedures with qemu's figures: one per text symbol of
// its C objects, each up to the next one or the end of the text.
inline std::vector<Proc> measure(const std::string &prog, const std::vector<std::string> &objects) {
  // The symbolic tables name each object's source by the assembler's file,
  // in link order.
  std::vector<std::string> files;
  {
    std::istringstream in(run("strings -a " + fx(prog)).out);
    std::string l;
    while (std::getline(in, l))
      if (l.size() > 2 && l.compare(l.size() - 2, 2, ".s") == 0 && l[0] == '/') files.push_back(l);
  }
  EXPECT_EQ(files.size(), objects.size());
  std::map<std::string, uint32_t> addr_of;
  for (auto &[a, n] : nm_text(fx(prog))) addr_of[n] = a;
  std::vector<Proc> procs;
  for (size_t k = 0; k < objects.size() && k < files.size(); ++k) {
    std::istringstream in(run("mips-linux-gnu-nm " + fx(objects[k])).out);
    std::string l;
    while (std::getline(in, l)) {
      std::istringstream f(l);
      std::string a, t, n;
      if (!(f >> a >> t >> n)) continue;  // undefined symbols have no address
      if (t == "T" || t == "t") {
        Proc p;
        p.name = n;
        p.file = files[k];
        p.addr = addr_of.at(n);
        procs.push_back(p);
      }
    }
  }
  std::sort(procs.begin(), procs.end(), [](const Proc &x, const Proc &y) { return x.addr < y.addr; });
  uint32_t end = 0;
  auto words = objdump_words(fx(prog), &end);
  auto q = qemu_counts("qemu-mips", fx(prog), "");
  auto count = [&](uint32_t a) -> uint64_t { return q.count(a) ? q[a] : 0; };
  for (size_t k = 0; k < procs.size(); ++k) {
    Proc &p = procs[k];
    uint32_t next = k + 1 < procs.size() ? procs[k + 1].addr : end;
    for (uint32_t a = p.addr; a < next; a += 4) {
      p.cycles += count(a);
      p.instrs++;
    }
    p.own = count(p.addr);
  }
  for (size_t k = 0; k < procs.size(); ++k) {
    uint32_t next = k + 1 < procs.size() ? procs[k + 1].addr : end;
    for (uint32_t a = procs[k].addr; a < next; a += 4) {
      uint32_t w = words[a];
      if ((w >> 26) != 3) continue;
      uint32_t target = (a & 0xF0000000u) | ((w & 0x3FFFFFFu) << 2);
      auto it = std::find_if(procs.begin(), procs.end(), [&](const Proc &p) { return p.addr == target; });
      EXPECT_NE(it, procs.end()) << "call to " << std::hex << target;
      if (it == procs.end()) continue;
      it->sites.push_back({&procs[k], count(a)});
      it->calls_in += count(a);
    }
  }
  return procs;
}

}  // namespace proftest
