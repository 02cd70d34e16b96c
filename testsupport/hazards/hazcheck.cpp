// hazcheck: the MIPS I hazard checker as a command, for scripts that run
// assembled programs.  Test-only.
//
//   hazcheck OBJECT [OBJDUMP-FLAGS]
//
// Prints every hazard of the object's text and exits 1 when there is one,
// 2 when the object could not be read.
#include <cstdio>
#include <string>

#include "testsupport/hazards.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: hazcheck OBJECT [OBJDUMP-FLAGS]\n");
    return 2;
  }
  const std::string flags = argc == 3 ? argv[2] : "";
  const auto lines = hazards::listing(argv[1], flags);
  if (lines.empty()) {
    // An object without instructions has no hazard; one objdump cannot
    // read is an error.
    int status = 0;
    oracle::run("mips-linux-gnu-objdump -h " + flags + " " + argv[1] + " > /dev/null 2>&1", &status);
    if (status == 0) return 0;
    std::fprintf(stderr, "hazcheck: cannot read %s\n", argv[1]);
    return 2;
  }
  const auto found = hazards::check(lines);
  if (found.empty()) return 0;
  std::fprintf(stderr, "hazcheck: %s\n%s", argv[1], hazards::describe(found).c_str());
  return 1;
}
