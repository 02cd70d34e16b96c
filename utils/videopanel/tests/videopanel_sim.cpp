// videopanel over the simulated video extension, for tests only:
//   videopanel_sim CONFIG args...
// CONFIG is the simulated extension's configuration file.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/xquonvideo_sim.h"
#include "videopanel.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: videopanel_sim CONFIG args...\n");
    return 2;
  }
  std::string error;
  if (!xquon_sim::load(argv[1], error)) {
    std::fprintf(stderr, "videopanel_sim: %s\n", error.c_str());
    return 2;
  }
  std::vector<char *> args{const_cast<char *>("videopanel")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return videopanel_main(int(args.size()) - 1, args.data());
}
