// The link editor started as corvin, linking one ucode object (as bredon
// writes them) into one ucode file, as a run on the command line does it.
#include <cstdio>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "telmar.h"

namespace {

struct Exited {
  int status;
};
[[noreturn]] void throw_exit(int status) { throw Exited{status}; }

int entry(int argc, char **argv) {
  try {
    telmar_main(argc, argv);
  } catch (const Exited &e) {
    return e.status;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input = fuzz::put_file("input.o", data, size);
  const std::string &dir = fuzz::workdir();
  std::string out = dir + "/u.out";
  reset_globals();
  telmar_exit_fn = throw_exit;
  default_dir_ccs = dir + "/";
  default_dir_cmplrs = dir;
  default_dir_lib = dir + "/";
  default_dir_local = dir + "/";
  registry_file_name = dir + "/so_locations";
  fuzz::run_main(entry, {"corvin", "-o", out, input});
  fuzz::close_run_files();
  reset_globals();
  std::remove(out.c_str());
  return 0;
}
