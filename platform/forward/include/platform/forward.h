// The block copy between two open descriptors that strip and bredon share.
#pragma once

namespace plat {

inline constexpr long kForwardBlock = 4096;

// Copies n bytes from `from` to `to` in blocks of at most 4096 bytes, each
// read then written.  Returns the bytes written; a failing read returns its
// negative result, a read of 0 ends the copy early (the count so far), and a
// write that puts out fewer bytes than it was given returns that write's
// count at once.
long forward(int from, int to, long n);

}  // namespace plat
