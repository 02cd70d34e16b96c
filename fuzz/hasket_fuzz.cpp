// hasket on one feedback file, as a run on the command line does it: the
// header, the strings and the entries read, the reorder list printed.
#define main hasket_main
#include "../profiling/hasket/hasket.cpp"
#undef main

#include "harness.h"

namespace {

void after() {
  if (in) std::fclose(in);
  in = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  in = nullptr;
  std::string path = fuzz::put_file("input.fb", data, size);
  fuzz::run_main(hasket_main, {"hasket", path}, after);
  return 0;
}
