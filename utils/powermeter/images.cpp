// The pictures of the Meter widget and powermeter's icon, drawn into X
// bitmap data from the geometry their painters rely on: the 23-row top box,
// the bar frame around x 33-57 and rows 30-58, the dial centred at (31, 55)
// over its base line at row 56, the icon's battery box from (18, 24) to
// (40, 46).
#include "images.h"

#include <cmath>
#include <vector>

namespace {

struct Canvas {
  unsigned w, h, stride;
  std::vector<unsigned char> bits;
  Canvas(unsigned width, unsigned height) : w(width), h(height), stride((width + 7) / 8), bits(stride * height) {}
  void set(int x, int y) {
    if (x < 0 || y < 0 || unsigned(x) >= w || unsigned(y) >= h) return;
    bits[unsigned(y) * stride + unsigned(x) / 8] |= static_cast<unsigned char>(1u << (unsigned(x) % 8));
  }
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y);
  }
  void rect(int x0, int y0, int x1, int y1) {
    fill(x0, y0, x1, y0);
    fill(x0, y1, x1, y1);
    fill(x0, y0, x0, y1);
    fill(x1, y0, x1, y1);
  }
  // Letters of a 3 x 5 font, enough for the pictures' labels.
  void text(int x, int y, const char *s) {
    static const char *const glyphs[] = {
        "A", "010101111101101", "E", "111100110100111", "F", "111100110100100", "I", "111010010010111",
        "M", "101111111101101", "N", "101111111111101", "X", "101101010101101", "%", "101001010100101",
    };
    for (; *s; ++s, x += 4) {
      for (unsigned g = 0; g < sizeof glyphs / sizeof *glyphs; g += 2) {
        if (glyphs[g][0] != *s) continue;
        for (int i = 0; i < 15; ++i)
          if (glyphs[g + 1][i] == '1') set(x + i % 3, y + i / 3);
      }
    }
  }
  void half_circle(int cx, int cy, int r) {
    for (int deg = 0; deg <= 1800; ++deg) {
      double a = deg / 10.0 * M_PI / 180.0;
      set(cx + int(std::lround(r * std::cos(a))), cy - int(std::lround(r * std::sin(a))));
    }
  }
  void battery(int x0, int y0, int x1, int y1) {
    rect(x0, y0, x1, y1);
    fill(x1 + 1, (y0 + y1) / 2 - 2, x1 + 3, (y0 + y1) / 2 + 2);
  }
  void plug(int x, int y) {
    fill(x, y, x + 12, y + 8);
    fill(x + 13, y + 1, x + 20, y + 2);
    fill(x + 13, y + 6, x + 20, y + 7);
    fill(x - 12, y + 4, x - 1, y + 4);
  }
};

void top_box(Canvas &c) { c.rect(0, 0, 63, 22); }
void lower_box(Canvas &c) { c.rect(0, 24, 63, 63); }

std::vector<Canvas> build_meter() {
  std::vector<Canvas> v(5, Canvas(64, 64));
  // 0: a general picture: a battery in the lower box.
  top_box(v[0]);
  lower_box(v[0]);
  v[0].battery(14, 32, 46, 56);
  // 1: the bar graph: the frame just outside the bar's x 33-57, rows 30-58.
  top_box(v[1]);
  lower_box(v[1]);
  v[1].rect(32, 29, 58, 59);
  v[1].text(8, 30, "MAX");
  v[1].text(8, 54, "MIN");
  // 2: the digital readout: an empty lower box.
  top_box(v[2]);
  lower_box(v[2]);
  // 3: the fuel gauge: a half circle over the base line at row 56.
  top_box(v[3]);
  v[3].half_circle(31, 55, 29);
  v[3].fill(1, 56, 61, 56);
  v[3].text(1, 58, "E");
  v[3].text(58, 58, "F");
  // 4: the histogram: a filled silhouette in the lower box.
  top_box(v[4]);
  lower_box(v[4]);
  static const int heights[] = {6, 10, 15, 22, 28, 32, 30, 25, 19, 14, 9, 5};
  for (int i = 0; i < 12; ++i) v[4].fill(4 + 5 * i, 61 - heights[i], 7 + 5 * i, 61);
  return v;
}

std::vector<Canvas> build_sources() {
  std::vector<Canvas> v(2, Canvas(64, 24));
  top_box(v[0]);
  v[0].battery(20, 6, 40, 16);
  top_box(v[1]);
  v[1].plug(24, 7);
  return v;
}

std::vector<Canvas> build_icons() {
  std::vector<Canvas> v(3, Canvas(50, 50));
  v[0].rect(18, 24, 40, 46);
  v[0].fill(26, 22, 32, 23);
  v[0].text(12, 24, "F");
  v[0].text(12, 41, "E");
  v[1].battery(14, 5, 32, 15);
  v[2].plug(20, 6);
  return v;
}

const std::vector<Canvas> &meters() {
  static const std::vector<Canvas> v = build_meter();
  return v;
}
const std::vector<Canvas> &sources() {
  static const std::vector<Canvas> v = build_sources();
  return v;
}
const std::vector<Canvas> &icons() {
  static const std::vector<Canvas> v = build_icons();
  return v;
}

MeterBitmap of(const Canvas &c) { return {c.bits.data(), c.w, c.h}; }

}  // namespace

MeterBitmap meter_image(int index) {
  if (index >= 0 && index < 5) return of(meters()[size_t(index)]);
  if (index == 5 || index == 6) return of(sources()[size_t(index - 5)]);
  return {nullptr, 0, 0};
}

MeterBitmap icon_image(int index) {
  if (index >= 0 && index < 3) return of(icons()[size_t(index)]);
  return {nullptr, 0, 0};
}
