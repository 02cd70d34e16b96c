// telmar for tests: the default directories point under the current
// directory, and settings from the environment stand in for the passes
// that are not there yet.
//   TELMAR_TEST_TAKE=1        each input that opens is taken into the link
//                             (unread, so the layout is skipped)
//   TELMAR_TEST_WRITE=N       pass 2 writes N bytes (0, 1, 2, ... mod 251)
//   TELMAR_TEST_FAILWRITE=1   every write to the output fails (no space)
//   TELMAR_TEST_HOLD=PATH     once the output is open, make PATH and wait
//   TELMAR_TEST_ERROR=1       each input taken draws a counted error (class 10)
//   TELMAR_TEST_WARN=1        each input taken draws a warning (class 6)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag.h"
#include "globals.h"
#include "messages.h"
#include "objfile.h"
#include "output.h"
#include "tables.h"
#include "telmar.h"

namespace {

bool env(const char *name) { return std::getenv(name) != nullptr; }

void take(const char *name) {
  if (name[0] == '-' || name[0] == '+') return;
  int f = ::open(name, O_RDONLY | O_CLOEXEC);
  if (f < 0) error(1, msg::kCantOpen, name, std::strerror(errno));
  ::close(f);
  obj_file *o = allo_obj_file();
  o->name = const_cast<char *>(name);
  cur_obj = o;
  if (env("TELMAR_TEST_ERROR")) error(10, "test error\n");
  if (env("TELMAR_TEST_WARN")) error(6, "test warning\n");
}

void opened() {
  if (const char *n = std::getenv("TELMAR_TEST_WRITE")) {
    OUTBUF *b;
    mk_outbuf(&b, 0);
    long count = std::atol(n);
    for (long k = 0; k < count; ++k) {
      unsigned char c = static_cast<unsigned char>(k % 251);
      write_outbuf(b, &c, 1);
    }
  }
  if (const char *hold = std::getenv("TELMAR_TEST_HOLD")) {
    int f = ::open(hold, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f >= 0) ::close(f);
    for (;;) ::pause();
  }
}

long failing_write(int, const void *, unsigned long) {
  errno = ENOSPC;
  return -1;
}

}  // namespace

int main(int argc, char **argv) {
  reset_globals();
  char cwd[4096];
  std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  default_dir_ccs = here + "/usr/ccs/lib/";
  default_dir_cmplrs = here + "/usr/lib/cmplrs/cc";
  default_dir_lib = here + "/usr/lib/";
  default_dir_local = here + "/usr/local/lib/";
  if (env("TELMAR_TEST_TAKE")) {
    // Inputs taken without being read leave nothing to lay out.
    test_pass1_hook = take;
    test_layout_hook = [] {};
  }
  test_opened_hook = opened;
  if (env("TELMAR_TEST_FAILWRITE")) test_write_fn = failing_write;
  telmar_main(argc, argv);
}
