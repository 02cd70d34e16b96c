// bredon on one binary ucode file, as a run on the command line does it:
// the first byte picks the symbol-table file (as palvin's harness does), the
// rest is the ucode wrapped into a ucode object.
#define main bredon_main
#include "../ucodetools/bredon/bredon.cpp"
#undef main

#include "tfiles.h"

namespace {

void after() {
  if (bredon::outfd >= 0) close(bredon::outfd);
  bredon::outfd = -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz::run_with_tfile(data, size, "input.B", "out.o",
                              [](uint8_t opts, const std::string &input, const std::string &out) {
    const auto &tf = fuzz::tfiles();
    bredon::outfd = -1;
    fuzz::run_main(bredon_main, {"bredon", "-o", out, input, tf[opts % tf.size()]}, after);
  });
}
