// The XWD image header glimmet writes before each page: 25 big-endian
// words, the window name with its zero byte, and a grey colour map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XwdPage {
  int nbp;       // bits per pixel of the image: 1, 4 or 8
  int shown_bpp; // bits per pixel the name gives (6 for a 6-bit scan)
  int omode;     // 0 static grey, 1 grey scale
  int dpi;
  int width, height;
  uint32_t bytes_per_line;
};

std::string xwd_window_name(const XwdPage &p);
// The three parts, in the order they are written.
std::vector<unsigned char> xwd_header(const XwdPage &p);
std::vector<unsigned char> xwd_name_bytes(const XwdPage &p);
std::vector<unsigned char> xwd_colormap(const XwdPage &p);
