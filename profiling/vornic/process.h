// vornic's reading of the executable and the walk of its text.
#pragma once

#include <cstdint>
#include <vector>

#include "options.h"

struct obj;

namespace vornic {

struct TextLayout {
  bool has_init = false;
  uint32_t init_start = 0;  // procedures below it may lack line numbers
};

// True when the profile was accumulated (finish_instr follows); false for
// a call-shared program profiled with -zalto.  Every refusal ends the run.
bool process(Options &o, TextLayout *layout = nullptr);

// Everything a run keeps until its end (the executable read, the profile,
// the open data files) dropped, so that another run in the same process
// starts as the program does.
void reset();

// The text range of an ELF object (its executable sections, lowest to
// highest address, gaps included) as instruction words; false when the
// sections do not lie in the file.
bool elf_text_range(obj *o, uint32_t *base, std::vector<uint32_t> *words);

}  // namespace vornic
