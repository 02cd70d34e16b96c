// pellow's line builder: the printf conversions its hot listings use,
// written out by hand.
#include <cstring>

#include "pellow.h"

namespace pellow {

Line &Line::raw_long(const char *s, size_t n) {
  put();
  if (n > sizeof b_) {
    out_raw(s, n);
    return *this;
  }
  std::memcpy(b_, s, n);
  n_ = n;
  return *this;
}

Line &Line::fill(char c, size_t n) {
  while (n) {
    if (n_ == sizeof b_) put();
    const size_t k = n < sizeof b_ - n_ ? n : sizeof b_ - n_;
    std::memset(b_ + n_, c, k);
    n_ += k;
    n -= k;
  }
  return *this;
}

Line &Line::left(const char *s, int width, int most) {
  const size_t n = most < 0 ? std::strlen(s) : strnlen(s, size_t(most));
  raw(s, n);
  return n < size_t(width) ? fill(' ', size_t(width) - n) : *this;
}

Line &Line::right(const char *s, int width) {
  const size_t n = std::strlen(s);
  if (n < size_t(width)) fill(' ', size_t(width) - n);
  return raw(s, n);
}

namespace {

// Two lower-case hexadecimal digits per byte value.
struct HexPairs {
  char p[512];
  constexpr HexPairs() : p() {
    for (int i = 0; i < 256; ++i) {
      p[2 * i] = "0123456789abcdef"[i >> 4];
      p[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
  }
};
constexpr HexPairs kHex;

}  // namespace

Line &Line::hex(unsigned long v, int digits) {
  if (digits == 8 && v <= 0xffffffffUL) {
    // The addresses and offsets of the listings: eight digits, a byte at a time.
    char t[8];
    for (int k = 3; k >= 0; --k, v >>= 8) std::memcpy(t + 2 * k, kHex.p + 2 * (v & 0xff), 2);
    return raw(t, 8);
  }
  char t[2 * sizeof v];
  int k = int(sizeof t);
  do {
    t[--k] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v);
  while (int(sizeof t) - k < digits && k > 0) t[--k] = '0';
  return raw(t + k, sizeof t - size_t(k));
}

namespace {

// The two digits of each value below 100.
struct Pairs {
  char p[200];
  constexpr Pairs() : p() {
    for (int i = 0; i < 100; ++i) {
      p[2 * i] = char('0' + i / 10);
      p[2 * i + 1] = char('0' + i % 10);
    }
  }
};
constexpr Pairs kPairs;

// The digits of v, right-aligned in `width` with a leading minus sign.
void decimal(Line &l, unsigned long v, bool minus, int width) {
  // Room for the digits and the listings' widths of padding.
  char t[40];
  int k = int(sizeof t);
  for (; v >= 100; v /= 100) {
    k -= 2;
    std::memcpy(t + k, kPairs.p + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    k -= 2;
    std::memcpy(t + k, kPairs.p + 2 * v, 2);
  } else {
    t[--k] = char('0' + v);
  }
  if (minus) t[--k] = '-';
  const int n = int(sizeof t) - k;
  if (n < width) {
    if (width <= int(sizeof t)) {
      std::memset(t + sizeof t - width, ' ', size_t(width - n));
      k = int(sizeof t) - width;
    } else {
      l.fill(' ', size_t(width - n));
    }
  }
  l.raw(t + k, sizeof t - size_t(k));
}

}  // namespace

Line &Line::dec(long v, int width) {
  // The magnitude in unsigned arithmetic, so that LONG_MIN negates.
  decimal(*this, v < 0 ? 0UL - (unsigned long)v : (unsigned long)v, v < 0, width);
  return *this;
}

Line &Line::udec(unsigned long v, int width) {
  decimal(*this, v, false, width);
  return *this;
}

}  // namespace pellow
