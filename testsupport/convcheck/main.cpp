// convcheck: checks telmar's code conversion of every procedure of a link
// against the procedure as read.  Test-only.
//
//   convcheck [-n N] [-o OBJECT]... [-v] DUMP OUTPUT
//
// DUMP is the file telmar wrote for TELMAR_CONV_DUMP during the link of
// OUTPUT.  Each finding is one line on standard output: the object, the
// procedure (its output address and first word), what differs, and the
// original and converted words where it shows.  N findings at most per
// procedure (default 3).  -o checks only the named objects.  -v also lists
// what was left unchecked.  Exit status: 0 no finding, 1 findings, 2 the
// inputs could not be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "check.h"
#include "inputs.h"

int main(int argc, char **argv) {
  int max_per_proc = 3;
  bool verbose = false;
  std::set<std::string> only;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!std::strcmp(argv[i], "-n") && i + 1 < argc) max_per_proc = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) only.insert(argv[++i]);
    else if (!std::strcmp(argv[i], "-v")) verbose = true;
    else break;
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: convcheck [-n N] [-o OBJECT]... [-v] DUMP OUTPUT\n");
    return 2;
  }
  convcheck::Dump dump;
  convcheck::Image img;
  std::string why;
  if (!dump.load(argv[i], &why) || !img.load(argv[i + 1], &why)) {
    std::fprintf(stderr, "convcheck: %s\n", why.c_str());
    return 2;
  }
  const convcheck::Report rep = convcheck::check_all(dump, img, only, max_per_proc);
  for (const std::string &f : rep.findings) std::printf("%s\n", f.c_str());
  if (verbose)
    for (const std::string &n : rep.notes) std::printf("note: %s\n", n.c_str());
  std::fprintf(stderr, "convcheck: %d procedures, %d checked (%d blocks), %d skipped, %zu findings\n", rep.procs,
               rep.checked, rep.blocks, rep.skipped, rep.findings.size());
  return rep.findings.empty() ? 0 : 1;
}
