// ecoffel: puts a MIPS COFF object's big-endian headers and tables into
// little-endian order (see ecoffel.h).  Test-only.
//
//   ecoffel in.o out.o
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "ecoffel.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "ecoffel: usage: ecoffel in.o out.o\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> f(std::istreambuf_iterator<char>(in), {});
  if (ecoffel_convert(f) != 0) return 1;
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char *>(f.data()), std::streamsize(f.size()));
  if (!out) {
    std::fprintf(stderr, "ecoffel: cannot write the output\n");
    return 1;
  }
  return 0;
}
