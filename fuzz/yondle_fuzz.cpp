// yondle on one program, as a run on the command line does it: the first
// byte picks the symbol-table file (as palvin's harness does) and the
// options, the rest is the binary ucode that is integrated and written back.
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto &tf = fuzz::tfiles();
  if (size < 1 || tf.empty()) return 0;
  const fuzz::Split in = fuzz::split_first(data, size);
  std::string path = fuzz::put_file("input.B", in.data, in.size);
  std::string out = fuzz::workdir() + "/out.B";
  std::vector<std::string> args = {"yondle", path, "-t", tf[(in.opts & 63) % tf.size()], "-o", out};
  if (in.opts & 64) args.push_back("-inline_all");
  if (in.opts & 128) args.push_back("-noinline");
  yondle::reset_globals();
  fuzz::run_main(entry, args);
  yondle::reset_globals();
  symtab_detail::drop_retired();
  std::remove(out.c_str());
  return 0;
}
