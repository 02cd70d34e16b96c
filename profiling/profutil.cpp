// The array utilities and the 64-bit multiply of the profiling tools.
#include "profutil.h"

#include <cstdio>
#include <cstdlib>

namespace profutil {

uint32_t u_min(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t u_max(uint32_t a, uint32_t b) { return a > b ? a : b; }

bool isadigit(int c) {
  // Only the low byte counts: -1 becomes 255 and is no digit, while 0x130 passes as '0'.
  unsigned char b = static_cast<unsigned char>(c & 0xFF);
  return b >= '0' && b <= '9';
}

const char *find_nondigit(const char *text) {
  while (isadigit(*text)) ++text;
  return text;
}
char *find_nondigit(char *text) {
  while (isadigit(*text)) ++text;
  return text;
}

void *check_alloc(size_t size, const char *what) {
  void *p = std::malloc(size ? size : 1);
  if (!p) {
    std::fflush(stdout);
    std::perror(what);
    std::exit(1);
  }
  return p;
}

void *check_realloc(void *block, size_t size, const char *what, int extra) {
  (void)extra;
  // A size of 0 could free the block and return null, which would read as a failure. A null block
  // makes this a plain allocation.
  void *p = std::realloc(block, size ? size : 1);
  if (!p) {
    std::fflush(stdout);
    std::perror(what);
    std::exit(1);
  }
  return p;
}

void mul64(uint32_t result[2], uint32_t a, uint32_t b) {
  // Both factors are widened first, or the high word would be lost: 0xFFFFFFFF squared gives
  // result[0] = 1 and result[1] = 0xFFFFFFFE.
  uint64_t p = uint64_t(a) * uint64_t(b);
  result[0] = uint32_t(p);
  result[1] = uint32_t(p >> 32);
}

}  // namespace profutil
