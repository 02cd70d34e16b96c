// yondle -f on one feedback file, as a run on the command line does it: the
// first byte picks one of the suites' programs with its symbol table, the
// rest is the feedback file the integration decisions read.
#include "tfiles.h"
#include "yondle_run.h"

namespace {

// The program beside a symbol-table file: the seeds' ucode of the same
// number.
std::string program_of(const std::string &tfile) {
  size_t slash = tfile.rfind('/');
  std::string stem = tfile.substr(slash + 1, tfile.size() - slash - 3);
  return std::string(FUZZ_SEED_DIR) + "/ucode/" + stem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz::run_with_tfile(data, size, "input.fb", "out.B",
                              [](uint8_t opts, const std::string &input, const std::string &out) {
    const auto &tf = fuzz::tfiles();
    const std::string &t = tf[opts % tf.size()];
    fuzz::run_yondle({"yondle", program_of(t), "-t", t, "-f", input, "-o", out});
  });
}
