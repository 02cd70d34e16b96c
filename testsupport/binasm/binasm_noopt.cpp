// binasm_noopt: copies a binasm file without its ".option O" records, so one
// code generator output can be assembled at any assembler level.  Test-only.
//
//   binasm_noopt in.G out.G
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/binasm_io.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: binasm_noopt in.G out.G\n");
    return 2;
  }
  FILE *in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "binasm_noopt: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> data;
  unsigned char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
    data.insert(data.end(), block, block + n);
  std::fclose(in);
  std::vector<binasm_io::Item> items;
  std::string error;
  if (!binasm_io::parse(data.data(), data.size(), items, error)) {
    std::fprintf(stderr, "binasm_noopt: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // An item spans the records up to the next item's first one.
  std::vector<unsigned char> out;
  out.reserve(data.size());
  std::size_t records = data.size() / kBinasmRecordSize;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const binasm_rec &r = items[i].rec;
    if (r.itype() == ioption && r.option_type() == option_O) continue;
    std::size_t end = i + 1 < items.size() ? items[i + 1].index : records;
    out.insert(out.end(), data.begin() + std::ptrdiff_t(items[i].index * kBinasmRecordSize),
               data.begin() + std::ptrdiff_t(end * kBinasmRecordSize));
  }
  FILE *o = std::fopen(argv[2], "wb");
  if (o == nullptr || std::fwrite(out.data(), 1, out.size(), o) != out.size() || std::fclose(o) != 0) {
    std::fprintf(stderr, "binasm_noopt: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
