// vornic's reading of the executable and the walk of its text.
#pragma once

#include <cstdint>

#include "options.h"

namespace vornic {

struct TextLayout {
  bool has_init = false;
  uint32_t init_start = 0;  // procedures below it may lack line numbers
};

// True when the profile was accumulated (finish_instr follows); false for
// a call-shared program profiled with -zalto.  Every refusal ends the run.
bool process(Options &o, TextLayout *layout = nullptr);

}  // namespace vornic
