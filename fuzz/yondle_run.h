// One yondle run for its two harnesses (ucode, feedback file): the
// command line as the program's entry takes it, its settings fresh before
// the run and cleared after it, as a new process would have them.
#pragma once

#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "platform/rt.h"
#include "yondle.h"

namespace fuzz {

inline void run_yondle(const std::vector<std::string> &args) {
  auto entry = [](int argc, char **argv) {
    rt::init_args(argc, argv);
    return yondle::yondle_main(argc, argv);
  };
  yondle::reset_globals();
  run_main(entry, args);
  yondle::reset_globals();
}

}  // namespace fuzz
