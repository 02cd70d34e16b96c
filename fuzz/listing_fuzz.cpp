// The binasm reader of palvin's listing (-l): a binasm file read back and
// listed against a symbol table of the suites, which the input's first byte
// picks; the rest is the binasm file.
#include <cstdio>
#include <string>

#include "harness.h"
#include "../platform/symtab/internal.h"
#include "listing.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "tfiles.h"

namespace {

int run(void *arg) {
  rt::Text listing;
  rt::rewrite(listing, "/dev/null");
  output_inst_ascii(static_cast<const char *>(arg), listing);
  rt::close(listing);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  st_setmsgname("palvin");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || fuzz::tfiles().empty()) return 0;
  const auto &t = fuzz::tfiles();
  static size_t loaded = size_t(-1);
  const size_t pick = data[0] % t.size();
  if (pick != loaded) {
    if (st_readbinary(t[pick].c_str(), 'r') < 0) return 0;
    loaded = pick;
  }
  std::string path = fuzz::put_file("input.G", data + 1, size - 1);
  fuzz::guarded(run, const_cast<char *>(path.c_str()));
  // The symbol tables the run replaced are held by nothing now.
  symtab_detail::drop_retired();
  return 0;
}
