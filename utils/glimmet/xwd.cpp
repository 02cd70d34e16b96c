// The XWD (file version 7) header, window name and grey colour map of a
// scanned page, written field by field in big-endian order.
#include "xwd.h"

#include <cstdio>

#include "platform/endian.h"

std::string xwd_window_name(const XwdPage &p) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "IS60 %s BPP:%d DPI:%d X:%d by Y:%d", p.omode == 1 ? "GRAYSCALE" : "STATICGRAY",
                p.shown_bpp, p.dpi, p.width, p.height);
  return buf;
}

std::vector<unsigned char> xwd_header(const XwdPage &p) {
  uint32_t entries = 1u << p.nbp;
  const uint32_t words[25] = {
      uint32_t(100 + xwd_window_name(p).size() + 1),
      7,                        // file version
      p.nbp == 1 ? 1u : 2u,     // XY pixmap at 1 bit, else Z pixmap
      uint32_t(p.nbp),          // depth
      uint32_t(p.width),
      uint32_t(p.height),
      0,                        // x offset
      1,                        // byte order: most significant first
      8,                        // bitmap unit
      1,                        // bit order: most significant first
      8,                        // bitmap pad
      uint32_t(p.nbp),          // bits per pixel
      p.bytes_per_line,
      uint32_t(p.omode),        // visual class
      0, 0, 0,                  // colour masks
      uint32_t(p.nbp),          // bits per RGB value
      entries,                  // colour map entries
      entries,                  // colours
      uint32_t(p.width),
      uint32_t(p.height),
      0, 0,                     // window x, y
      0,                        // border width
  };
  std::vector<unsigned char> out(100);
  for (int i = 0; i < 25; ++i) plat::pb32(out.data() + 4 * i, words[i]);
  return out;
}

std::vector<unsigned char> xwd_name_bytes(const XwdPage &p) {
  std::string name = xwd_window_name(p);
  std::vector<unsigned char> out(name.begin(), name.end());
  out.push_back(0);
  return out;
}

std::vector<unsigned char> xwd_colormap(const XwdPage &p) {
  uint32_t entries = 1u << p.nbp;
  std::vector<unsigned char> out(size_t(entries) * 12);
  for (uint32_t i = 0; i < entries; ++i) {
    uint16_t grey;
    if (p.omode == 0) {
      grey = i == 0 ? 0xffff : 0;
    } else {
      uint32_t v = (i << (8 - p.nbp)) & 0xff;
      grey = static_cast<uint16_t>(~(v * 257));
    }
    unsigned char *e = out.data() + size_t(i) * 12;
    plat::pb32(e, i);
    plat::pb16(e + 4, grey);
    plat::pb16(e + 6, grey);
    plat::pb16(e + 8, grey);
    e[10] = 7;  // red, green and blue present
    e[11] = 0;
  }
  return out;
}
