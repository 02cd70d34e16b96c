// The symbol-table files the code-generator harnesses choose from: every
// *.T in the folder the build filled from the suites, in name order; an
// input's first byte picks one.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "../platform/symtab/internal.h"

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

// One run of a program that reads a symbol-table file beside its input:
// the input's first byte is the choice (run picks the file and options from
// it), the rest is written to in_name.  After run(opts, input, out) the
// output is removed and the symbol tables the run replaced, held by nothing
// now, are dropped.
template <class Run>
int run_with_tfile(const uint8_t *data, size_t size, const char *in_name, const char *out_name, Run run) {
  if (size < 1 || tfiles().empty()) return 0;
  const Split in = split_first(data, size);
  const std::string input = put_file(in_name, in.data, in.size);
  const std::string out = workdir() + "/" + out_name;
  run(in.opts, input, out);
  symtab_detail::drop_retired();
  std::remove(out.c_str());
  return 0;
}

}  // namespace fuzz
