// yondle on one program, as a run on the command line does it: the first
// byte picks the symbol-table file (as palvin's harness does) and the
// options, the rest is the binary ucode that is integrated and written back.
#include "tfiles.h"
#include "yondle_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz::run_with_tfile(data, size, "input.B", "out.B",
                              [](uint8_t opts, const std::string &input, const std::string &out) {
    const auto &tf = fuzz::tfiles();
    std::vector<std::string> args = {"yondle", input, "-t", tf[(opts & 63) % tf.size()], "-o", out};
    if (opts & 64) args.push_back("-inline_all");
    if (opts & 128) args.push_back("-noinline");
    fuzz::run_yondle(args);
  });
}
