// drovel on an executable with its basic-block address and count files, all
// three from one input (two length-prefixed parts and the rest), as a run on
// the command line does it; the first byte picks the options.
#define main drovel_main
#include "../profiling/drovel/main.cpp"
#undef main

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::Split in = fuzz::split_first(data, size);
  const fuzz::ProfiledFiles f = fuzz::put_profiled_files(in.data, in.size);
  std::vector<std::string> args = {"drovel", f.exe, "-bbaddrs", f.addrs, "-bbcounts", f.counts};
  if (in.opts & 1) args.push_back("-disassemble");
  if (in.opts & 2) args.push_back("-use_relocation");
  if (in.opts & 4) args.push_back("-r4000");
  if (in.opts & 8) args.push_back("-summary");
  bbaddrs_name = bbcounts_name = nullptr;
  fuzz::run_main(drovel_main, args);
  return 0;
}
