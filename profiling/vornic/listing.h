// vornic's listings: the driver that picks them in their fixed order, the
// shared machinery (sorts, quitting, banners, columns, percentages) and the
// procedure, line, block and coverage listings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "accum.h"
#include "options.h"
#include "process.h"

namespace vornic {

// Prints the selected listings on standard output; the result is the exit
// status the listings leave (1 when an -only or -exclude name matched no
// procedure, else 0).
int listing(Options &o, Statistics &s, const TextLayout &layout);

// The column machinery, open to the tests.
int columnify(FILE *f, const char *text, int width, int column, char separator);
double percent(uint64_t part, uint64_t whole);
double percent8(const uint32_t part[2], const uint32_t whole[2]);

}  // namespace vornic
