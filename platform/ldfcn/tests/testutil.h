// Helpers the object-reading tests share: the fixture folder, a command's
// standard output, and a text cut into lines.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ldfcn_test {

inline const std::string kFx = FIXTURE_DIR;

inline std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::vector<std::string> lines_of(const std::string &s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

}  // namespace ldfcn_test
