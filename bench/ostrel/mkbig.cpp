// Writes one large binasm program of the instruction classes ostrel reads by
// itself (constants, moves, compare-and-branch macros, jumps), for the
// assembler benchmark: mkbig COUNT out.G
#include <cstdio>
#include <cstdlib>

#include "testsupport/binasm_io.h"

// Emits a version directive, then COUNT records that cycle through six kinds, and ends with a jump
// through register 31. In each full cycle both branches name the same label, which the fifth
// record defines, so they always point forward. The exit status is 1 if writing fails.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkbig COUNT out.G\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  binasm_io::Writer w;
  w.directive(iverstamp, 0, binasm_major_version, binasm_minor_version);
  const unsigned branches[] = {zbeq, zbne, zbge, zbgeu, zbgt, zbgtu, zble, zbleu, zblt, zbltu};
  const int32_t constants[] = {0, 1, -1, 5, 100, -32768, 70000, 2147483647};
  int32_t label = 1;
  for (long i = 0; i < count; ++i) {
    switch (i % 6) {
      case 0: w.code(zli, fri, 2 + unsigned(i % 20)).set_immediate(int32_t(i * 7919)); break;
      case 1: w.code(zmove, frr, 2 + unsigned(i % 20), 4 + unsigned(i % 10)); break;
      case 2: {
        binasm_rec &r = w.code(branches[i % 10], frrl, 4 + unsigned(i % 7), 5 + unsigned(i % 9));
        r.set_symno(-label);
        break;
      }
      case 3: {
        // Dividing by 6 first lets this case reach all ten branches; i is always odd here, so i %
        // 10 would pick only five.
        binasm_rec &r = w.code(branches[(i / 6) % 10], fril, 4 + unsigned(i % 7));
        r.set_immediate(constants[(i / 6) % 8]);
        r.set_symno(-label);
        break;
      }
      case 4: w.directive(ilabel, -label++); break;
      case 5: w.code(znegu, frr, 3, 4 + unsigned(i % 11)); break;
    }
  }
  w.code(zj, fr, 31);
  return w.write(argv[2]) ? 0 : 1;
}
