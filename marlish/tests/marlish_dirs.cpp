// marlish with its default library directories given on the command line:
//   marlish_dirs USR_LIB_DIR CMPLRS_DIR marlish-arguments...
// so that tests of the library search never look at the host's /usr/lib.
#include <cstdio>
#include <vector>

#include "globals.h"
#include "marlish.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: marlish_dirs USR_LIB_DIR CMPLRS_DIR args...\n");
    return 2;
  }
  usr_lib_dir = argv[1];
  cmplrs_lib_dir = argv[2];
  std::vector<char *> args{const_cast<char *>("marlish")};
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return marlish_main(int(args.size()) - 1, args.data());
}
