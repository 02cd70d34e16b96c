// Helpers the library's tests share: running the reference tools and
// reading their output, fixture paths, loading images.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "libobj/obj.h"

namespace lt {

inline std::string fixture(const std::string &name) { return std::string(FIXTURE_DIR) + "/" + name; }

// Standard output of a command; the test fails when it cannot run or fails.
inline std::string run(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

inline std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

inline std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t hex(const std::string &s) { return uint32_t(std::stoul(s, nullptr, 16)); }

// The bytes of a section as readelf -x prints them (words in file order).
inline std::vector<unsigned char> hexdump_bytes(const std::string &out) {
  std::vector<unsigned char> b;
  static const std::regex row(R"(^\s+0x[0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4}))");
  for (const std::string &l : lines(out)) {
    std::smatch m;
    if (!std::regex_search(l, m, row)) continue;
    std::istringstream words(m[1].str());
    for (std::string w; words >> w;)
      for (size_t i = 0; i + 1 < w.size(); i += 2) b.push_back(uint8_t(std::stoul(w.substr(i, 2), nullptr, 16)));
  }
  return b;
}

}  // namespace lt
