// The conversion checker: every converted procedure against the procedure
// as read, by running both over symbolic values block by block.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "inputs.h"

namespace convcheck {

struct Report {
  std::vector<std::string> findings;  // one line each
  int procs = 0, checked = 0, skipped = 0, blocks = 0;
  std::vector<std::string> notes;     // what was left unchecked and why
};

// Checks every procedure of the record against the output.  `only`: names
// of objects to check (all when empty).
Report check_all(const Dump &d, const Image &img, const std::set<std::string> &only, int max_per_proc);

}  // namespace convcheck
