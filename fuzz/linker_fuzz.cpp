// telmar's input readers, as one run of the link editor: the input's first
// byte picks how it is linked (high two bits) and whether a second input of
// the fixtures joins it (low bits), the rest is an object, an archive or a
// shared object.  The library directories point into the working folder, so
// no file of the host is read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "telmar.h"

namespace {

std::vector<std::string> g_args;
std::string g_out;

struct Exited {
  int status;
};
[[noreturn]] void throw_exit(int status) { throw Exited{status}; }
// telmar reports a failed assertion or an internal error as an ordinary
// exit with status 1; here it is a finding.
[[noreturn]] void fault() { std::abort(); }

int run(void *) {
  std::vector<char *> argv;
  for (auto &a : g_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  try {
    telmar_main(int(argv.size()) - 1, argv.data());
  } catch (const Exited &e) {
    return e.status;
  }
}

// The fixtures a second input may come from (the build's fixture folder).
const char *const kPartners[] = {nullptr, "fx1.o", "libfx.a", "libx.so"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  g_out = fuzz::workdir() + "/a.out";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // A name with the suffix of an object: telmar decides by the contents,
  // but some options look at the name.
  std::string input = fuzz::put_file("input.o", data + 1, size - 1);
  static const std::vector<std::string> kModes[4] = {
      {"-r"}, {"-non_shared", "-e", "main"}, {"-elf", "-shared"}, {"-elf", "-e", "main"}};
  reset_globals();
  telmar_exit_fn = throw_exit;
  telmar_fault_fn = fault;
  const std::string &dir = fuzz::workdir();
  default_dir_ccs = dir + "/";
  default_dir_cmplrs = dir;
  default_dir_lib = dir + "/";
  default_dir_local = dir + "/";
  registry_file_name = dir + "/so_locations";  // -shared reads and rewrites it
  g_args = {"telmar"};
  for (const auto &m : kModes[data[0] >> 6]) g_args.push_back(m);
  g_args.insert(g_args.end(), {"-o", g_out, input});
  if (const char *p = kPartners[data[0] & 3]) g_args.push_back(std::string(FUZZ_FIXTURE_DIR) + "/" + p);
  fuzz::guarded(run, nullptr);
  // telmar's exit comes back through run(), with its inputs still open.
  fuzz::close_run_files();
  if (!fuzz::restart_args().empty()) {
    // A shared object whose text moved: the link starts again with the
    // option that tells it how far, once.
    g_args = fuzz::restart_args();
    reset_globals();
    telmar_exit_fn = throw_exit;
    telmar_fault_fn = fault;
    fuzz::guarded(run, nullptr);
    fuzz::close_run_files();
  }
  reset_globals();
  std::remove(g_out.c_str());
  // Every shared object adds its entry to the registry: kept, it would grow
  // with each input and be read whole by the next.
  std::remove(registry_file_name.c_str());
  return 0;
}
