// glimmet with the scanner's device path given first:
//   glimmet_dev DEVICE args...   (the device form of the driver interface)
//   glimmet_sim DEVICE args...   (the simulated scanner: DEVICE is its folder)
#include <cstdio>
#include <vector>

#include "glimmet.h"
#include "platform/is60.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DEVICE args...\n", argv[0]);
    return 2;
  }
  is60::device_path = argv[1];
  std::vector<char *> args{const_cast<char *>("glimmet")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return glimmet_main(int(args.size()) - 1, args.data());
}
