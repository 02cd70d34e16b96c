// Test-only entry: loopopt's whole cycle, then the unroller (which no pass
// of the program calls) on every nest, and the ucode written as loopopt
// writes it.
//
//   loopopt_unroll basic    LOOPOPT-ARGS...   pt_basic_unroll on every nest
//   loopopt_unroll factor K LOOPOPT-ARGS...   unroll_this_loop(loop, K) on every innermost loop
//   loopopt_unroll distance LOOPOPT-ARGS...   pt_loop_unroll on every nest
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ddstore.h"
#include "driver.h"
#include "globals.h"
#include "ptunroll.h"

namespace {

enum class Mode { basic, factor, distance };
Mode mode = Mode::basic;
int32_t factor = 0;

void after() {
  int32_t loops = dd_next_do;
  switch (mode) {
    case Mode::basic:
      for (int32_t k = 0; k < loops; k++)
        if (dd_loop_array[k].nlevel == 1) pt_basic_unroll(k);
      break;
    case Mode::factor:
      dd_set_stmtnos();
      for (int32_t k = 0; k < loops; k++) {
        const dd_loop_struct &l = dd_loop_array[k];
        if (l.child == -1 && !l.ignore_loop && !l.unrolled) unroll_this_loop(k, factor);
      }
      break;
    case Mode::distance:
      for (int32_t k = 0; k < loops; k++)
        if (dd_loop_array[k].nlevel == 1) pt_loop_unroll(k);
      break;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: loopopt_unroll basic|factor K|distance LOOPOPT-ARGS...\n");
    return 2;
  }
  int skip = 2;
  if (!std::strcmp(argv[1], "factor")) {
    mode = Mode::factor;
    factor = std::atoi(argv[2]);
    skip = 3;
  } else if (!std::strcmp(argv[1], "distance")) {
    mode = Mode::distance;
  } else if (std::strcmp(argv[1], "basic")) {
    std::fprintf(stderr, "loopopt_unroll: unknown mode %s\n", argv[1]);
    return 2;
  }
  std::vector<char *> args{argv[0]};
  for (int i = skip; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  loopopt_after_transform = after;
  return loopopt_main(int(args.size()) - 1, args.data());
}
