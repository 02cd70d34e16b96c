// marlish -c on arbitrary bytes, as one run of the program: the dynamic
// symbols and relocations checked and the object rewritten to a.out in the
// harness's working folder.
#include <cstdio>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "marlish.h"

namespace {

std::vector<std::string> g_args;
std::string g_out;

int run(void *) {
  // Kept between runs: a run that ends by exit leaves no frame to free it.
  static std::vector<char *> argv;
  argv.clear();
  for (auto &a : g_args) argv.push_back(a.data());
  return marlish_main(int(argv.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  g_out = fuzz::workdir() + "/a.out";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::put_file("input.so", data, size);
  reset_globals();
  outputfile = g_out.c_str();
  g_args = {"marlish", "-c", path};
  fuzz::guarded(run, nullptr);
  std::remove(g_out.c_str());
  return 0;
}
