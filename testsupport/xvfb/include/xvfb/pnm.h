// Reader of the portable any-map files that xwdtopnm writes (P1 to P6,
// samples of one or two bytes), for pixel checks in the X clients' tests.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace xvfb {

struct Pnm {
  int width = 0, height = 0, channels = 0;  // 1 grey or bitmap, 3 colour
  unsigned maxval = 0;
  std::vector<uint16_t> samples;  // row by row, `channels` per pixel

  // Sample c of pixel (x, y); 0 outside the picture.
  unsigned at(int x, int y, int c = 0) const {
    if (x < 0 || y < 0 || x >= width || y >= height || c >= channels) return 0;
    return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
  }
};

// Parses `bytes`; returns false on a malformed or truncated file.
inline bool parse_pnm(const std::string &bytes, Pnm &out) {
  size_t pos = 0;
  auto skip = [&] {
    for (;;) {
      while (pos < bytes.size() && std::isspace((unsigned char)bytes[pos])) ++pos;
      if (pos < bytes.size() && bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else {
        return;
      }
    }
  };
  auto number = [&](unsigned &v) {
    skip();
    if (pos >= bytes.size() || !std::isdigit((unsigned char)bytes[pos])) return false;
    v = 0;
    while (pos < bytes.size() && std::isdigit((unsigned char)bytes[pos])) {
      v = v * 10 + unsigned(bytes[pos++] - '0');
      if (v > 1u << 24) return false;
    }
    return true;
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') return false;
  int kind = bytes[1] - '0';
  pos = 2;
  unsigned w, h, maxval = 1;
  if (!number(w) || !number(h)) return false;
  if (kind != 1 && kind != 4 && (!number(maxval) || maxval == 0 || maxval > 65535)) return false;
  out.width = int(w);
  out.height = int(h);
  out.maxval = maxval;
  out.channels = (kind == 3 || kind == 6) ? 3 : 1;
  size_t count = size_t(w) * h * size_t(out.channels);
  out.samples.assign(count, 0);
  if (kind <= 3) {
    for (size_t i = 0; i < count; ++i) {
      unsigned v;
      if (kind == 1) {
        skip();
        if (pos >= bytes.size()) return false;
        v = bytes[pos++] == '1' ? 1 : 0;
      } else if (!number(v)) {
        return false;
      }
      out.samples[i] = uint16_t(v);
    }
    return true;
  }
  ++pos;  // the single white-space character after the header
  if (kind == 4) {
    size_t row = (size_t(w) + 7) / 8;
    if (bytes.size() < pos || (bytes.size() - pos) / (row ? row : 1) < h) return false;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x)
        out.samples[y * w + x] = (uint8_t(bytes[pos + y * row + x / 8]) >> (7 - x % 8)) & 1;
    return true;
  }
  size_t size = maxval > 255 ? 2 : 1;
  if (bytes.size() < pos || (bytes.size() - pos) / size < count) return false;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data()) + pos + i * size;
    out.samples[i] = uint16_t(size == 2 ? (p[0] << 8 | p[1]) : p[0]);
  }
  return true;
}

}  // namespace xvfb
