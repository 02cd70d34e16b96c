// yondle -f on one feedback file, as a run on the command line does it: the
// first byte picks one of the suites' programs with its symbol table, the
// rest is the feedback file the integration decisions read.
#include <cstdio>

#include "harness.h"
#include "tfiles.h"
#include "globals.h"
#include "platform/rt.h"
#include "yondle.h"
#include "../platform/symtab/internal.h"

namespace {

int entry(int argc, char **argv) {
  rt::init_args(argc, argv);
  return yondle::yondle_main(argc, argv);
}

// The program beside a symbol-table file: the seeds' ucode of the same
// number.
std::string program_of(const std::string &tfile) {
  size_t slash = tfile.rfind('/');
  std::string stem = tfile.substr(slash + 1, tfile.size() - slash - 3);
  return std::string(FUZZ_SEED_DIR) + "/ucode/" + stem;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto &tf = fuzz::tfiles();
  if (size < 1 || tf.empty()) return 0;
  const fuzz::Split in = fuzz::split_first(data, size);
  const std::string &t = tf[in.opts % tf.size()];
  std::string path = fuzz::put_file("input.fb", in.data, in.size);
  std::string out = fuzz::workdir() + "/out.B";
  yondle::reset_globals();
  fuzz::run_main(entry, {"yondle", program_of(t), "-t", t, "-f", path, "-o", out});
  yondle::reset_globals();
  symtab_detail::drop_retired();
  std::remove(out.c_str());
  return 0;
}
