// The block copy between two open descriptors that strip and bredon share.
#include "platform/forward.h"

#include <unistd.h>

namespace plat {

long forward(int from, int to, long n) {
  char buf[kForwardBlock];
  long written = 0;
  while (n > 0) {
    long want = n < kForwardBlock ? n : kForwardBlock;
    ssize_t got = ::read(from, buf, size_t(want));
    if (got < 0) return long(got);
    if (got == 0) break;
    ssize_t put = ::write(to, buf, size_t(got));
    if (put != got) return long(put);
    written += long(put);
    n -= long(got);
  }
  return written;
}

}  // namespace plat
