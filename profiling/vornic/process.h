// vornic's reading of the executable and the walk of its text.
#pragma once

#include "options.h"

namespace vornic {

// True when the profile was accumulated (finish_instr follows); false for
// a call-shared program profiled with -zalto.  Every refusal ends the run.
bool process(Options &o);

}  // namespace vornic
