// vornic's data files: recognising each named file by its first word,
// checking it against the executable and against the others, and opening
// the merge and feedback outputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"

namespace vornic {

enum DataKind { kKindSamples = 1, kKindInvocations = 2, kKindBlockCounts = 4 };

struct CountStream {
  FILE *f = nullptr;
  std::string name;
  int order = 0;  // byte order of its words (plat::kBig/kLittle)
};

struct Files {
  FILE *feedback = nullptr;
  std::vector<FILE *> samples;
  std::vector<std::string> sample_names;
  std::vector<CountStream> counts;     // count files, or count areas of sample files
  std::vector<CountStream> percounts;  // per-instruction count files
  FILE *merge1 = nullptr, *merge2 = nullptr;
  int kinds = 0;
  double text_per_cell = 1.0;
  unsigned char first_header[20] = {};
  FILE *addrs = nullptr;  // positioned after its two header words
  long addrs_size = 0;
};

// range_size: etext - eprol of the executable, 0 when either is missing;
// text_hash and text_size: of its text range.  Every failure ends the
// program with its message and status 1; "predates" only warns.
Files open_files(Options &o, uint32_t range_size, uint32_t text_hash, uint32_t text_size);

}  // namespace vornic
