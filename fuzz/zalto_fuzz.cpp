// zalto on one executable, as a run on the command line does it: the text
// read and translated, the instrumented copy and the basic-block address
// file written in the working folder; the first byte picks the options.
#include <cstdio>

#include "harness.h"
#include "zalto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::Split in = fuzz::split_first(data, size);
  std::string path = fuzz::put_file("input", in.data, in.size);
  const std::string &dir = fuzz::workdir();
  std::vector<std::string> args = {"zalto", path, "-o", dir + "/out.z", "-bbaddrs", dir + "/out.Addrs", "-quiet"};
  if (in.opts & 1) args.push_back("-branchcounts");
  if (in.opts & 2) args.push_back("-mips2");
  fuzz::run_main(zalto::zalto_main, args);
  std::remove((dir + "/out.z").c_str());
  std::remove((dir + "/out.Addrs").c_str());
  return 0;
}
