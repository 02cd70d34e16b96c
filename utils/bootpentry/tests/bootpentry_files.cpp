// bootpentry with its two tables given first:
//   bootpentry_files ETHERS BOOTPTAB args...
#include <cstdio>
#include <vector>

#include "bootpentry.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bootpentry_files ETHERS BOOTPTAB args...\n");
    return 2;
  }
  ethers_path = argv[1];
  bootptab_path = argv[2];
  std::vector<char *> args{const_cast<char *>("bootpentry")};
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return bootpentry_main(int(args.size()) - 1, args.data());
}
