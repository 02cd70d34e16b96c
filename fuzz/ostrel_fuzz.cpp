// ostrel on binasm, as one run of the program: the input's first byte picks
// a symbol-table file of the suites (low six bits) and a set of options (high
// two bits), the rest is the binasm file.  The driver resets the assembler's
// state at every run.
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "harness.h"
#include "../platform/symtab/internal.h"
#include "reader.h"
#include "tfiles.h"

namespace {

std::vector<std::string> g_args;
std::string g_out;

int run(void *) {
  std::vector<char *> argv;
  for (auto &a : g_args) argv.push_back(a.data());
  return ostrel_main(int(argv.size()), argv.data());
}

void close_input() { binasm_close(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  g_out = fuzz::workdir() + "/out.o";
  if (fuzz::tfiles().empty()) {
    std::fprintf(stderr, "no symbol-table files in %s\n", FUZZ_TFILE_DIR);
    return 1;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || fuzz::tfiles().empty()) return 0;
  const auto &t = fuzz::tfiles();
  std::string input = fuzz::put_file("input.G", data + 1, size - 1);
  // The levels that take the different paths through the reorganizer, the
  // other byte order, and debugging with its line records.
  static const std::vector<std::string> kOptions[4] = {
      {"-O0"}, {"-O1"}, {"-O2", "-EL"}, {"-O2", "-g"}};
  g_args = {"ostrel"};
  for (const auto &o : kOptions[data[0] >> 6]) g_args.push_back(o);
  for (const char *a : {"-t", t[(data[0] & 63) % t.size()].c_str(), "-o", g_out.c_str(), input.c_str()})
    g_args.emplace_back(a);
  fuzz::guarded(run, nullptr, close_input);
  std::remove(g_out.c_str());
  // The symbol tables the run replaced are held by nothing now.
  symtab_detail::drop_retired();
  return 0;
}
