// fbmode over the simulated framebuffer board, for tests only:
//   fbmode_sim STATE args...
// STATE is the board's state file, shared by successive runs.
#include <cstdio>
#include <vector>

#include "fbmode.h"
#include "platform/xquonfb_sim.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fbmode_sim STATE args...\n");
    return 2;
  }
  xquonfb_sim::use_state_file(argv[1]);
  std::vector<char *> args{const_cast<char *>("fbmode")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return fbmode_main(int(args.size()) - 1, args.data());
}
