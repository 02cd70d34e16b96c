// vornic -zalto on an executable with its basic-block address and count
// files, all three from one input (two length-prefixed parts and the rest),
// as a run on the command line does it; the first byte picks the listings.
// Every run ends with vornic's own reset, as a new process would start.
#define main vornic_main
#include "../profiling/vornic/main.cpp"
#undef main

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::Split in = fuzz::split_first(data, size);
  const fuzz::ProfiledFiles f = fuzz::put_profiled_files(in.data, in.size);
  std::vector<std::string> args = {"vornic", "-zalto"};
  static const char *const kListings[] = {"-procedures", "-heavy", "-lines", "-invocations", "-zero", "-testcoverage"};
  for (int k = 0; k < 6; ++k)
    if (in.opts >> k & 1) args.push_back(kListings[k]);
  if (in.opts & 64) args.insert(args.end(), {"-feedback", fuzz::workdir() + "/out.fb"});
  args.insert(args.end(), {f.exe, f.addrs, f.counts});
  // After an exit, the reset closes the data files before the harness
  // closes their descriptors.
  fuzz::run_main(vornic_main, args, vornic::reset);
  vornic::reset();
  std::remove((fuzz::workdir() + "/out.fb").c_str());
  return 0;
}
