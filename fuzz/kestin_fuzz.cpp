// kestin's listing of one file, as a run on the command line does it (the
// first byte of the input picks the options), over the classic object
// routines, archive walking and the disassembler.
#include <cstring>

#include "harness.h"
#include "../objtools/kestin/globals.h"
#include "../objtools/kestin/kestin.h"

namespace {

int run(void *arg) {
  kestin::process(static_cast<const char *>(arg));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t opts = data[0];
  kestin::reset();
  static const char *const kSections[4] = {".text", ".init", ".data", ".rdata"};
  kestin::sname = kSections[opts & 3];
  kestin::hflag = (opts >> 2) & 1;
  kestin::dflag = (opts >> 3) & 1;
  kestin::sflag = (opts >> 4) & 1;
  if (opts & 0x20) {
    kestin::Aflag = true;
    kestin::A_start = 0x400000;
    kestin::A_end = 0x400100;
  }
  std::string path = fuzz::put_file("input.o", data + 1, size - 1);
  fuzz::guarded(run, const_cast<char *>(path.c_str()));
  return 0;
}
