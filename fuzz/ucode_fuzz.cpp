// Binary ucode read as kimber reads it: the whole stream record by record
// from a file, each record written back as text ucode, to the end.
#include <cstring>

#include "harness.h"
#include "ucode.h"

namespace {

char g_chars[kStringtextLen];

int run(void *arg) {
  initur(static_cast<const char *>(arg));
  inituwrite("out:");
  for (int n = 0; n < 1 << 20; ++n) {
    Bcrec u{};
    readuinstr(u, g_chars);
    if (u.Opc == Ueof) break;
    uwrite(u);
  }
  resetur();
  return 0;
}

void close_input() { (void)ucode::word_input().close(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  uini();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::put_file("input.B", data, size);
  fuzz::guarded(run, const_cast<char *>(path.c_str()), close_input);
  return 0;
}
