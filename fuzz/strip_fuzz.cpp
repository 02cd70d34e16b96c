// strip on a copy of the input, in place, as a run on the command line does
// it: COFF and ucode objects by truncation, ELF files by a rewrite through a
// temporary beside the file.
#define main strip_main
#include "../objtools/strip/strip.cpp"
#undef main

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  errs = 0;
  std::string path = fuzz::put_file("input.o", data, size);
  fuzz::run_main(strip_main, {"strip", path});
  std::remove(path.c_str());
  return 0;
}
