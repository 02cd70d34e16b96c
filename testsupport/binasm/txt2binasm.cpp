// txt2binasm: writes a binasm file from its text form (see binasm_io.h).
// Test-only.
//   txt2binasm in.txt out.G
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/binasm_io.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: txt2binasm in.txt out.G\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "txt2binasm: cannot open %s\n", argv[1]);
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  binasm_io::Writer w;
  std::string error;
  // The text is parsed in full before the output path is used, so a text error returns 1 and
  // leaves an existing out.G as it was.
  if (!binasm_io::from_text(text, w, error)) {
    std::fprintf(stderr, "txt2binasm: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!w.write(argv[2])) {
    std::fprintf(stderr, "txt2binasm: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
