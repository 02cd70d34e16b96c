// powermeter under Xvfb: its size hints, icon name and icon bar at the
// timer's ticks, and the styles its keys and popup menu choose, recognised
// by the indicator's pixels.  The window is 100 x 100 at the screen's
// corner, so the 64 x 64 picture starts at (18, 18).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "utest.h"
#include "xvfb/pnm.h"

namespace {

const std::string kPowermeter = POWERMETER_BIN;
const std::string kDump = XPIXMAP_DUMP_BIN;
constexpr int kPic = 18;  // (100 - 64) / 2

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string window_id() {
  for (int i = 0; i < 100; ++i) {
    ut::Result r = ut::run("xdotool search --onlyvisible --name '^powermeter$'");
    if (!r.out.empty()) return r.out.substr(0, r.out.find('\n'));
    pause_ms(50);
  }
  return "";
}

std::string icon_name(const std::string &win) {
  std::string out = ut::run("xprop -id " + win + " WM_ICON_NAME").out;
  size_t q = out.find('"');
  if (q == std::string::npos) return "";
  return out.substr(q + 1, out.rfind('"') - q - 1);
}

// Waits until the icon name differs from `old` and from the name the
// shell gives the window (the program's name); the new name.
std::string next_icon_name(const std::string &win, const std::string &old) {
  for (int i = 0; i < 80; ++i) {
    std::string n = icon_name(win);
    if (n != old && n != "powermeter" && !n.empty()) return n;
    pause_ms(50);
  }
  return old;
}

xvfb::Pnm window_shot(const std::string &win) {
  std::string path = ut::tmp() + "/win.ppm";
  ut::run("xwd -id " + win + " -silent | timeout 20 xwdtopnm 2>/dev/null >" + path);
  xvfb::Pnm p;
  EXPECT_TRUE(xvfb::parse_pnm(ut::slurp(path), p));
  return p;
}

bool red(const xvfb::Pnm &p, int x, int y) { return p.at(x, y, 0) == 255 && p.at(x, y, 1) == 0 && p.at(x, y, 2) == 0; }
int red_count(const xvfb::Pnm &p) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += red(p, x, y);
  return n;
}
int red_rows_in_column(const xvfb::Pnm &p, int x) {
  int n = 0;
  for (int y = 0; y < p.height; ++y) n += red(p, x, y);
  return n;
}

// The style on screen, from the indicator at level 100.
std::string style_of(const xvfb::Pnm &p) {
  int n = red_count(p);
  if (n == 0) return "histogram";
  if (n == 25 * 29 && red(p, kPic + 33, kPic + 30) && red(p, kPic + 57, kPic + 58)) return "bar";
  if (red(p, kPic + 44, kPic + 55) && red(p, kPic + 58, kPic + 55) && n <= 16) return "gauge";
  // The readout "100 %" lies on the rows above the base line 50.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (red(p, x, y) && (y > kPic + 53 || y < kPic + 30 || x < kPic + 20)) return "other";
  return "digital";
}

// The style on screen once it is `want`, or after a few seconds whatever
// it is then (the program redraws after the key or click that asks).
std::string style_when(const std::string &win, const std::string &want) {
  std::string got;
  for (int i = 0; i < 30; ++i) {
    got = style_of(window_shot(win));
    if (got == want) break;
    pause_ms(100);
  }
  return got;
}

std::vector<std::string> common(const std::string &readout, int update) {
  return {kPowermeter, "-update", std::to_string(update), "-colorIndicator", "red", "-readout", readout};
}

TEST(Powermeter, HintsIconNameAndIconBar) {
  ut::Background pm(common("digital", 1), ut::tmp() + "/hints.err");
  std::string win = window_id();
  ASSERT_FALSE(win.empty());

  std::string hints = ut::run("xprop -id " + win + " WM_NORMAL_HINTS").out;
  std::string info = ut::run("xwininfo -id " + win).out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex("Width: (\\d+)\\s+Height: (\\d+)")));
  std::string size = m[1].str() + " by " + m[2].str();
  EXPECT_NE(hints.find("program specified minimum size: " + size), std::string::npos) << hints;
  EXPECT_NE(hints.find("program specified maximum size: " + size), std::string::npos) << hints;

  // No icon name before the first tick, then the captions alternate.
  std::string first = next_icon_name(win, "");
  EXPECT_EQ(first, "% charged");
  // The icon's bar at level 99 (and 98): 18 rows, 27 to 44, x 20 to 38.
  std::string wmhints = ut::run("xprop -id " + win + " WM_HINTS").out;
  ASSERT_TRUE(std::regex_search(wmhints, m, std::regex("icon: (0x[0-9a-f]+)"))) << wmhints;
  std::string path = ut::tmp() + "/icon.ppm";
  ut::run(kDump + " " + m[1].str() + " >" + path);
  xvfb::Pnm icon;
  ASSERT_TRUE(xvfb::parse_pnm(ut::slurp(path), icon));
  ASSERT_EQ(icon.width, 50);
  ASSERT_EQ(icon.height, 50);
  auto black = [&](int x, int y) { return icon.at(x, y, 0) == 0 && icon.at(x, y, 1) == 0 && icon.at(x, y, 2) == 0; };
  for (int y = 27; y <= 44; ++y)
    for (int x = 20; x <= 38; ++x) ASSERT_TRUE(black(x, y)) << x << "," << y;
  for (int x = 20; x <= 38; ++x) {
    EXPECT_FALSE(black(x, 26)) << x;
    EXPECT_FALSE(black(x, 45)) << x;
  }
  EXPECT_FALSE(black(19, 30));
  EXPECT_FALSE(black(39, 30));
  EXPECT_TRUE(black(18, 30));  // the battery's outline

  std::string second = next_icon_name(win, first);
  EXPECT_EQ(second, "mins left    ");
  EXPECT_EQ(next_icon_name(win, second), "% charged");
}

TEST(Powermeter, BarBeforeAndAfterTheFirstTick) {
  ut::Background pm(common("barGraph", 2), ut::tmp() + "/bar.err");
  std::string win = window_id();
  ASSERT_FALSE(win.empty());
  // Drawn at level 100 once the window is exposed, two seconds before the
  // first tick.
  int before = 0;
  for (int i = 0; i < 12 && (before = red_rows_in_column(window_shot(win), kPic + 45)) != 29; ++i) pause_ms(100);
  EXPECT_EQ(before, 29);
  EXPECT_EQ(next_icon_name(win, ""), "% charged");
  int rows = 0;
  for (int i = 0; i < 30 && (rows = red_rows_in_column(window_shot(win), kPic + 45)) != 28; ++i) pause_ms(100);
  EXPECT_EQ(rows, 28);
}

TEST(Powermeter, KeysSwitchTheStyle) {
  ut::Background pm(common("histogram", 100), ut::tmp() + "/keys.err");
  std::string win = window_id();
  ASSERT_FALSE(win.empty());
  pause_ms(300);
  EXPECT_EQ(style_of(window_shot(win)), "histogram");
  ut::run("xdotool mousemove 50 50");
  struct Step {
    const char *key, *style;
  } steps[] = {{"B", "bar"},       {"D", "digital"}, {"G", "gauge"},  {"H", "histogram"},
               {"Return", "bar"}, {"N", "digital"}, {"n", "gauge"}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.key);
    ut::run(std::string("xdotool key ") + s.key);
    EXPECT_EQ(style_when(win, s.style), s.style);
  }
  ut::run("xdotool key Q");
  ASSERT_TRUE(pm.ended_within(5000));
  EXPECT_EQ(pm.status(), 0);
}

TEST(Powermeter, PopupMenuChoosesTheGauge) {
  ut::Background pm(common("histogram", 100), ut::tmp() + "/menu.err");
  std::string win = window_id();
  ASSERT_FALSE(win.empty());
  pause_ms(800);
  // The menu opens at the pointer; its third entry, "Fuel Gauge", is the
  // third 21-pixel row below its 2-pixel margin.  A loaded machine may map
  // the menu after the choosing click: dismiss it and try again, with a
  // longer wait each time.
  std::string got;
  for (int attempt = 0; attempt < 4 && got != "gauge"; ++attempt) {
    if (attempt) ut::run("xdotool key Escape");
    ut::run("xdotool mousemove 50 50 click 3");
    pause_ms(500 * (attempt + 1));
    ut::run("xdotool mousemove 100 104 click 1");
    got = style_when(win, "gauge");
  }
  EXPECT_EQ(got, "gauge");
}

TEST(Powermeter, UnknownReadoutDrawsNoIndicator) {
  ut::Background pm(common("nosuch", 100), ut::tmp() + "/nosuch.err");
  std::string win = window_id();
  ASSERT_FALSE(win.empty());
  pause_ms(300);
  EXPECT_EQ(red_count(window_shot(win)), 0);
  // Not even a bar graph: "next_meter" from style 0 gives the bar graph.
  ut::run("xdotool mousemove 50 50 key N");
  EXPECT_EQ(style_when(win, "bar"), "bar");
}

}  // namespace
