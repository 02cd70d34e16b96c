// pimsey on its standard input, as a run in a pipe does it: the input is a
// name list (the fuzzer's bytes put in place of descriptor 0), the first
// byte picks whether the context and tag arguments are given.
#include <fcntl.h>
#include <unistd.h>

#define main pimsey_main
#include "../objtools/pimsey/pimsey.cpp"
#undef main

#include "harness.h"

namespace {
int g_stdin = -1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  g_stdin = dup(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::Split in = fuzz::split_first(data, size);
  std::string path = fuzz::put_file("input.nm", in.data, in.size);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  dup2(fd, 0);
  close(fd);
  out.clear();
  std::vector<std::string> args = {"pimsey"};
  if (in.opts & 1) args.push_back("file.c");
  if (in.opts & 2) args.push_back("T");
  fuzz::run_main(pimsey_main, args);
  dup2(g_stdin, 0);
  return 0;
}
