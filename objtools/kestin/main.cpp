// kestin: disassembles one section of MIPS objects, executables and archive
// members, with procedure names and, on request, the source lines.
//
//   options -> for each file: process (open, per object: section, relocations,
//   range, procedure table, listing)
#include <cstdio>
#include <cstdlib>

#include "globals.h"
#include "kestin.h"
#include "messages.h"

int main(int argc, char **argv) {
  static char outbuf[1 << 16];
  std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
  kestin::reset();
  const int first = kestin::parse_options(argc, argv);
  for (int i = first; i < argc; ++i) {
    // Only a file with at least two more after it gets a heading.
    if (argc - i - 1 >= 2) std::printf(kestin::msg::kFileHeading, argv[i]);
    kestin::process(argv[i]);
  }
  std::exit(0);
}
