// pellow on one file, as a run on the command line does it: the first four
// bytes pick the listings (one bit each) and -v, the rest is the object or
// archive, read through the classic object routines.
#define main pellow_main
#include "../objtools/pellow/main.cpp"
#undef main

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const uint32_t pick = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  pellow::reset_settings();
  std::vector<std::string> args = {"pellow"};
  for (int k = 0; k < pellow::kListings; ++k)
    if (pick >> k & 1) args.push_back(std::string("-") + pellow::flag[k].letters);
  if (pick >> 31 & 1) args.push_back("-v");
  if (args.size() == 1) args.push_back("-a");
  args.push_back(fuzz::put_file("input.o", data + 4, size - 4));
  fuzz::run_main(pellow_main, args);
  return 0;
}
