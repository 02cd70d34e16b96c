// palvin on binary ucode, as one run of the program: the input's first byte
// picks a symbol-table file of the suites and an optimisation level, the
// rest is the ucode file.  The driver resets its settings at every run.
#include <cstdio>
#include <string>
#include <vector>

#include "alloc.h"
#include "binasm_file.h"
#include "driver.h"
#include "harness.h"
#include "../platform/symtab/internal.h"
#include "tfiles.h"
#include "tree.h"
#include "ucode.h"

namespace {

std::vector<std::string> g_args;
std::string g_out;

int run(void *) {
  std::vector<char *> argv;
  for (auto &a : g_args) argv.push_back(a.data());
  return palvin_main(int(argv.size()), argv.data());
}

void close_files() {
  (void)ucode::word_input().close();
  close_bin_file();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  temp_template = fuzz::workdir() + "/palvintmpXXXXXX";
  g_out = fuzz::workdir() + "/out.G";
  if (fuzz::tfiles().empty()) {
    std::fprintf(stderr, "no symbol-table files in %s\n", FUZZ_TFILE_DIR);
    return 1;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || fuzz::tfiles().empty()) return 0;
  const auto &t = fuzz::tfiles();
  std::string input = fuzz::put_file("input.F", data + 1, size - 1);
  static const char *const kLevels[4] = {"-O0", "-O1", "-O2", "-O1"};
  g_args = {"palvin", kLevels[data[0] >> 6], "-t", t[(data[0] & 63) % t.size()], "-o", g_out, input};
  // What a run takes from the arenas and keeps "for the rest of the run"
  // goes back when the run is over, as it would at the end of the process.
  void *heap_mark = alloc_mark(&malloc_scb);
  void *tree_mark = alloc_mark(&tree_heap);
  fuzz::guarded(run, nullptr, close_files);
  alloc_release(&tree_heap, tree_mark);
  alloc_release(&malloc_scb, heap_mark);
  std::remove(g_out.c_str());
  // The symbol tables the run replaced are held by nothing now.
  symtab_detail::drop_retired();
  return 0;
}
