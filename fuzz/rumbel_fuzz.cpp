// rumbel on one file, as a run on the command line does it: the first byte
// picks the tables and whether one file descriptor alone is dumped, the rest
// is the object (COFF or ELF with .mdebug) or symbol-table file.
#define main rumbel_main
#include "../objtools/rumbel/rumbel.cpp"
#undef main

#include "harness.h"
#include "../platform/symtab/internal.h"

namespace {

void after() {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::Split in = fuzz::split_first(data, size);
  fd = -1;
  file = nullptr;
  static const char kLetters[] = "abcdfghi";
  std::string flags = "-";
  for (int k = 0; k < 7; ++k)
    if (in.opts >> k & 1) flags += kLetters[k];
  std::vector<std::string> args = {"rumbel"};
  if (in.opts & 0x80) {
    args.push_back(flags + "n");
    args.push_back("0");
  } else if (flags.size() > 1) {
    args.push_back(flags);
  }
  args.push_back(fuzz::put_file("input.o", in.data, in.size));
  fuzz::run_main(rumbel_main, args, after);
  symtab_detail::drop_retired();
  return 0;
}
