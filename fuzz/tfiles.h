// The symbol-table files the code-generator harnesses choose from: every
// *.T in the folder the build filled from the suites, in name order; an
// input's first byte picks one.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fuzz {

inline const std::vector<std::string> &tfiles() {
  static std::vector<std::string> files = [] {
    std::vector<std::string> v;
    if (DIR *d = opendir(FUZZ_TFILE_DIR)) {
      while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 2 && n.compare(n.size() - 2, 2, ".T") == 0) v.push_back(std::string(FUZZ_TFILE_DIR) + "/" + n);
      }
      closedir(d);
    }
    std::sort(v.begin(), v.end());
    return v;
  }();
  return files;
}

}  // namespace fuzz
