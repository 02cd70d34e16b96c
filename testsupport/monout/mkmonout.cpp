// mkmonout: writes a program-counter sample file for the profiling tests,
// with chosen sample cells and count words.  Test-only.
//
//   mkmonout OUT KIND LOW HIGH SAMPLE_BYTES COUNT_BYTES < values
//
// The header is 0x0F0E0000 + KIND, LOW, HIGH, SAMPLE_BYTES, COUNT_BYTES,
// big-endian; then SAMPLE_BYTES / 2 cells of 16 bits and COUNT_BYTES / 4
// count words, all zero unless a line of standard input sets one:
//   s INDEX VALUE    cell INDEX
//   c INDEX VALUE    count word INDEX
// Values given twice add up (a 16-bit cell wraps).  Numbers are decimal or
// 0x-hex.  Exit status 0, or 2 with a message.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/endian.h"

namespace {

[[noreturn]] void fail(const std::string &m) {
  std::fprintf(stderr, "mkmonout: %s\n", m.c_str());
  std::exit(2);
}

uint32_t num(const std::string &s) {
  char *end;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || *end || v > 0xFFFFFFFFull) fail("bad number " + s);
  return uint32_t(v);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 7) fail("usage: mkmonout OUT KIND LOW HIGH SAMPLE_BYTES COUNT_BYTES < values");
  const uint32_t kind = num(argv[2]), low = num(argv[3]), high = num(argv[4]), sbytes = num(argv[5]),
                 cbytes = num(argv[6]);
  if (kind > 7) fail("kind must be 0 to 7");
  if (sbytes % 2 || cbytes % 4) fail("areas must hold whole cells and words");
  std::vector<uint16_t> cells(sbytes / 2);
  std::vector<uint32_t> counts(cbytes / 4);
  std::string line;
  for (int n = 1; std::getline(std::cin, line); ++n) {
    std::istringstream in(line);
    std::string what, index, value;
    if (!(in >> what)) continue;
    if (!(in >> index >> value)) fail("line " + std::to_string(n) + ": want s|c INDEX VALUE");
    uint32_t i = num(index), v = num(value);
    if (what == "s" && i < cells.size()) cells[i] = uint16_t(cells[i] + v);
    else if (what == "c" && i < counts.size()) counts[i] += v;
    else fail("line " + std::to_string(n) + ": no such cell or count");
  }
  std::string out;
  auto put32 = [&](uint32_t v) {
    unsigned char b[4];
    plat::pb32(b, v);
    out.append(reinterpret_cast<const char *>(b), 4);
  };
  put32(0x0F0E0000u + kind);
  put32(low);
  put32(high);
  put32(sbytes);
  put32(cbytes);
  for (uint16_t c : cells) {
    out.push_back(char(c >> 8));
    out.push_back(char(c));
  }
  for (uint32_t c : counts) put32(c);
  std::ofstream f(argv[1], std::ios::binary);
  if (!(f << out) || !f.flush()) fail(std::string("cannot write ") + argv[1]);
  return 0;
}
