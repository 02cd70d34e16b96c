// vornic's feedback writer: the binary summary of the profiled run that the
// reorder-list converter and the procedure integrator read.
#pragma once

#include <cstdio>
#include <vector>

#include "accum.h"
#include "options.h"

namespace vornic {

// procs: every procedure, sorted ascending by cycles.  Stores each
// procedure's name-string index.  A failed write ends the run with the
// system's error text and status 1.
void write_feedback(const Options &o, const std::vector<ProcRec *> &procs, FILE *out);

}  // namespace vornic
