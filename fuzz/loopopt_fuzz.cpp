// loopopt on one binary ucode file, as a run on the command line does it:
// every procedure read, its loops analysed and transformed, and written
// back, with the dependence information file when the first byte asks.
#include <cstdio>

#include "driver.h"
#include "globals.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::Split in = fuzz::split_first(data, size);
  std::string path = fuzz::put_file("input.B", in.data, in.size);
  std::string out = fuzz::workdir() + "/out.B", dep = fuzz::workdir() + "/out.dep";
  std::vector<std::string> args = {"loopopt", path, out};
  if (in.opts & 1) args.push_back(dep);
  if (in.opts & 2) args.insert(args.begin() + 1, {"-Xturnoff", "unroll"});
  reset_globals();
  fuzz::run_main(loopopt_main, args);
  reset_globals();
  std::remove(out.c_str());
  std::remove(dep.c_str());
  return 0;
}
