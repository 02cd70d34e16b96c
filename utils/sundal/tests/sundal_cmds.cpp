// sundal with the outside commands' paths given first:
//   sundal_cmds SADC SAR ACCTCOM args...
// The activity file's folder goes under TMPDIR, so a test stays in its own
// directory.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sundal.h"

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sundal_cmds SADC SAR ACCTCOM args...\n");
    return 2;
  }
  sadc_path = argv[1];
  sar_path = argv[2];
  acctcom_path = argv[3];
  if (const char *t = std::getenv("TMPDIR")) sa_tmp_dir = t;
  std::vector<char *> args{const_cast<char *>("sundal")};
  for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return sundal_main(int(args.size()) - 1, args.data());
}
