// drovel, the statistics program: reads one executable and the block files
// of one profiled run and times every executed block.
#include <cstdlib>
#include <cstring>

#include "drovel.h"
#include "inputs.h"
#include "model.h"
#include "platform/disasm.h"

using namespace drovel;

namespace {

// `base` followed by `suffix` in fresh memory; `extra` is the byte count the
// message names (the suffix and its terminator).
char *suffixed(const char *base, const char *suffix, size_t extra, const char *what) {
  size_t n = strlen(base) + extra;
  char *s = static_cast<char *>(malloc(n));
  if (!s) fatal("unable to allocate %d bytes for %s filename", int(n), what);
  memcpy(s, base, strlen(base));
  strcpy(s + strlen(base), suffix);
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  do_defaults();
  command_line(argc, argv);
  if (!bbaddrs_name) bbaddrs_name = suffixed(name, ".Addrs", 9, "bbaddrs");
  if (counts && !bbcounts_name) bbcounts_name = suffixed(name, ".Counts", 10, "bbcounts");
  read_executable();
  make_procedure_table(name);
  read_block_files();
  if (disassemble) {
    compute_dinst();
    dis_init("%06x ", "%08x\t", nullptr, 1);
  }
  walk_blocks(analyze_bb);
  finish_blocks();
  print(argc, argv);
  return 0;
}
