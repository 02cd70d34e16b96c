// bredon on one binary ucode file, as a run on the command line does it:
// the first byte picks the symbol-table file (as palvin's harness does), the
// rest is the ucode wrapped into a ucode object.
#include <cstdio>

#define main bredon_main
#include "../ucodetools/bredon/bredon.cpp"
#undef main

#include "harness.h"
#include "tfiles.h"
#include "../platform/symtab/internal.h"

namespace {

void after() {
  if (bredon::outfd >= 0) close(bredon::outfd);
  bredon::outfd = -1;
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
  std::string out = fuzz::workdir() + "/out.o";
  bredon::outfd = -1;
  fuzz::run_main(bredon_main, {"bredon", "-o", out, path, tf[in.opts % tf.size()]}, after);
  symtab_detail::drop_retired();
  std::remove(out.c_str());
  return 0;
}
