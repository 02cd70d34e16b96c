// The MIPS COFF relocatable object: symbol finishing, layout, local
// resolution of relocations, headers, sections, relocation entries, gp
// tables and the symbolic tables, written to a temporary file that takes the
// object's name only when it is complete.
#pragma once

#include <cstdint>

#include "globals.h"

extern char outname[1024];
extern bool restext;  // the restricted-text directive was seen

// The layout the writer chose, kept for the listing and for tests.
struct Layout {
  int32_t size[kNumSegments];
  int32_t base[kNumSegments];
  int64_t reloc_bytes[kNumSegments];
  int32_t gp_entries[kNumSegments];
  int32_t gp_value;
};
extern Layout layout;

void wrcoffobj();
void reset_objwriter();
