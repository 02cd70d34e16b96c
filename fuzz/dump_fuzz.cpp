// dump on one file, as a run on the command line does it: the first two
// bytes of the input pick the listings, the rest is the file (an ELF object
// or an archive).
#define main dump_main
#include "../objtools/dump/dump.cpp"
#undef main

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const unsigned pick = unsigned(data[0]) | unsigned(data[1]) << 8;
  std::vector<std::string> args = {"dump"};
  for (int k = 0; k < NOPT; ++k) {
    option[k].selected = 0;
    if (pick >> k & 1) args.push_back(std::string("-") + option[k].name);
  }
  longnames.clear();
  args.push_back(fuzz::put_file("input.o", data + 2, size - 2));
  fuzz::run_main(dump_main, args);
  return 0;
}
