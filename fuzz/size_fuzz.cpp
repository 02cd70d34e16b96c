// size on one file, as a run on the command line does it: the first byte
// picks the form and the radix, the rest is the file (COFF, ELF or an
// archive of either, through the classic object routines).
#define main size_main
#include "../objtools/size/size.cpp"
#undef main

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::Split in = fuzz::split_first(data, size);
  f5 = 1;
  numbase = 1;
  bsd_print_name = 0;
  errorcount = 0;
  static const char *const kForm[4] = {"-A", "-B", "-Bx", "-Ao"};
  std::vector<std::string> args = {"size", kForm[in.opts & 3]};
  std::string path = fuzz::put_file("input.o", in.data, in.size);
  args.push_back(path);
  // Two names: each listed with its name.
  if (in.opts & 4) args.push_back(path);
  fuzz::run_main(size_main, args);
  return 0;
}
