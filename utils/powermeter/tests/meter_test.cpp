// The Meter widget under Xvfb: the widget in a shell with a distinct
// indicator colour, its window read back with XGetImage.  Expected pixels
// are worked out by hand from the painters' geometry, at the picture's
// offset in the window.
#include <gtest/gtest.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "MeterP.h"

namespace {

// Opened once for the whole suite and shared by its tests; each test creates and destroys its own
// shell.
XtAppContext app;
Display *dpy;
Pixel red, green, blue, white, black;

// Lets drawing settle. XSync sends pending requests and brings in their events, and handling those
// may cause more drawing, hence five rounds with a short sleep. Only X events are dispatched;
// timers are not run.
void pump() {
  for (int i = 0; i < 5; ++i) {
    XSync(dpy, False);
    while (XtAppPending(app) & XtIMXEvent) {
      XEvent ev;
      XtAppNextEvent(app, &ev);
      XtDispatchEvent(&ev);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Pixel alloc(const char *name) {
  XColor c, exact;
  XAllocNamedColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), name, &c, &exact);
  return c.pixel;
}

// Owns the XImage and frees it in the destructor. A copy would free it twice, so pass it by
// reference, as read does.
struct Image {
  XImage *img = nullptr;
  int w = 0, h = 0;
  ~Image() {
    if (img) XDestroyImage(img);
  }
  Pixel at(int x, int y) const { return XGetPixel(img, x, y); }
  // Counts exact pixel matches over the whole window, so a test can also show that nothing of that
  // colour lies outside the expected area.
  int count(Pixel p) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += at(x, y) == p;
    return n;
  }
};

class MeterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    int argc = 0;
    dpy = XtOpenDisplay(app, nullptr, "meter_test", "MeterTest", nullptr, 0, &argc, nullptr);
    ASSERT_NE(dpy, nullptr);
    red = alloc("red");
    green = alloc("green");
    blue = alloc("blue");
    white = WhitePixel(dpy, DefaultScreen(dpy));
    black = BlackPixel(dpy, DefaultScreen(dpy));
  }
  void TearDown() override {
    // shell is still null if a test ends before make, so it is checked. The pump then handles the
    // events left by the destruction.
    if (shell) XtDestroyWidget(shell);
    pump();
  }

  Widget make(int width, int height, std::vector<std::pair<const char *, XtArgVal>> extra = {}) {
    shell = XtAppCreateShell("mtest", "MTest", topLevelShellWidgetClass, dpy, nullptr, 0);
    std::vector<Arg> args;
    auto add = [&](const char *n, XtArgVal v) {
      Arg a;
      XtSetArg(a, const_cast<char *>(n), v);
      args.push_back(a);
    };
    add(XtNwidth, width);
    add(XtNheight, height);
    add(XtNbackground, XtArgVal(white));
    // Red on a white background marks the indicator, so counting red pixels measures the bar,
    // needle or digits alone. A test's own settings follow in the same argument list.
    add(XqvNcolorIndicator, XtArgVal(red));
    for (auto &e : extra) add(e.first, e.second);
    meter = XtCreateManagedWidget("meter", XqvmeterWidgetClass, shell, args.data(), Cardinal(args.size()));
    XtRealizeWidget(shell);
    pump();
    return meter;
  }

  // Pumps first so that pending exposures are painted before the window is copied. A failed
  // assertion here leaves this helper, not the calling test.
  void read(Image &im) {
    pump();
    im.w = meter->core.width;
    im.h = meter->core.height;
    im.img = XGetImage(dpy, XtWindow(meter), 0, 0, unsigned(im.w), unsigned(im.h), AllPlanes, ZPixmap);
    ASSERT_NE(im.img, nullptr);
  }

  // Changes one resource on the live widget and waits for the repaint.
  void set(const char *name, XtArgVal v) {
    Arg a;
    XtSetArg(a, const_cast<char *>(name), v);
    XtSetValues(meter, &a, 1);
    pump();
  }

  Widget shell = nullptr, meter = nullptr;
};

TEST(MeterNeedle, SinglePrecisionEnds) {
  struct Case {
    int level, x1, y1, x2, y2;
  } cases[] = {{100, 44, 55, 58, 55}, {0, 18, 55, 4, 55}, {50, 31, 42, 30, 28}};
  for (const Case &c : cases) {
    int x1, y1, x2, y2;
    XqvMeterNeedle(c.level, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, c.x1) << c.level;
    EXPECT_EQ(y1, c.y1) << c.level;
    EXPECT_EQ(x2, c.x2) << c.level;
    EXPECT_EQ(y2, c.y2) << c.level;
  }
}

TEST_F(MeterTest, BarFillsItsFrame) {
  make(64, 64, {{XqvNchoice, XqvMETER_BAR}, {XqvNpowerLevel, 100}});
  Image im;
  read(im);
  for (int y = 30; y <= 58; ++y)
    for (int x = 33; x <= 57; ++x) ASSERT_EQ(im.at(x, y), red) << x << "," << y;
  // The loop above proves the frame is full, 25 columns by 29 rows; the total of 725 proves there
  // is no red elsewhere.
  EXPECT_EQ(im.count(red), 25 * 29);
  set(XqvNpowerLevel, 0);
  Image empty;
  read(empty);
  EXPECT_EQ(empty.count(red), 0);
  // Level 50: 14 rows, from 45 to 58.
  set(XqvNpowerLevel, 50);
  Image half;
  read(half);
  // 50 * 29 / 100 is 14 in whole numbers, and the rows are counted up from the bottom, 58 - 14 + 1
  // = 45. Row 44 must therefore stay clear.
  EXPECT_EQ(half.count(red), 25 * 14);
  EXPECT_EQ(half.at(40, 45), red);
  EXPECT_NE(half.at(40, 44), red);
}

TEST_F(MeterTest, GaugeNeedle) {
  make(64, 64, {{XqvNchoice, XqvMETER_GAUGE}, {XqvNpowerLevel, 100}});
  struct Case {
    int level, x1, y1, x2, y2;
  } cases[] = {{100, 44, 55, 58, 55}, {0, 18, 55, 4, 55}, {50, 31, 42, 30, 28}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    set(XqvNpowerLevel, c.level);
    Image im;
    read(im);
    EXPECT_EQ(im.at(c.x1, c.y1), red);
    EXPECT_EQ(im.at(c.x2, c.y2), red);
    // Each needle spans 15 pixels end to end, such as x 44 to 58. One pixel either way is allowed
    // for how the server draws the line.
    EXPECT_GE(im.count(red), 14);
    EXPECT_LE(im.count(red), 16);
  }
  Image im;
  read(im);
  EXPECT_NE(im.at(31, 28), red);  // the far end falls one pixel left
}

TEST_F(MeterTest, DigitalReadout) {
  make(64, 64, {{XqvNchoice, XqvMETER_DIGITAL}, {XqvNpowerLevel, 7}});
  Image im;
  read(im);
  // The same text drawn by the test with a GC of the default font.
  Pixmap ref = XCreatePixmap(dpy, XtWindow(meter), 64, 64, unsigned(DefaultDepth(dpy, DefaultScreen(dpy))));
  XGCValues v;
  v.foreground = red;
  v.background = white;
  GC gc = XCreateGC(dpy, ref, GCForeground | GCBackground, &v);
  // The GC names no font, so it uses the server's default. Querying it through the GC gives the
  // metrics for the area to compare.
  XFontStruct *font = XQueryFont(dpy, XGContextFromGC(gc));
  ASSERT_NE(font, nullptr);
  // The level is padded to three characters, so 7 becomes two blanks and the digit.
  // XDrawImageString also paints the background, which makes the whole text box comparable, not
  // just the strokes.
  XDrawImageString(dpy, ref, gc, 20, 50, "  7 %", 5);
  XImage *r = XGetImage(dpy, ref, 0, 0, 64, 64, AllPlanes, ZPixmap);
  int width = XTextWidth(font, "  7 %", 5);
  int compared = 0, text_pixels = 0;
  for (int y = 50 - font->ascent; y < 50 + font->descent; ++y)
    for (int x = 20; x < 20 + width && x < 64; ++x) {
      ++compared;
      EXPECT_EQ(im.at(x, y), XGetPixel(r, x, y)) << x << "," << y;
      text_pixels += XGetPixel(r, x, y) == red;
    }
  EXPECT_GT(compared, 0);
  EXPECT_GT(text_pixels, 5);
  // Equal totals show that the widget drew no red outside the compared box.
  EXPECT_EQ(im.count(red), text_pixels);
  XDestroyImage(r);
  // Frees the client's record of the font. The font belongs to the GC and was not loaded here, so
  // it is not unloaded.
  XFreeFontInfo(nullptr, font, 1);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, ref);
}

TEST_F(MeterTest, LargerWidgetCentresThePictureAndCaption) {
  static char caption[] = "WWW";
  make(200, 150,
       {{XqvNchoice, XqvMETER_BAR}, {XqvNpowerLevel, 100}, {XqvNcolorText, XtArgVal(blue)},
        {XqvNtextString, XtArgVal(caption)}});
  // The picture is set on expose; the caption with it.
  Image im;
  read(im);
  // The 64 x 64 picture is centred: (200 - 64) / 2 = 68 and (150 - 64) / 2 = 43. The two points
  // are opposite corners of the full bar, moved by that offset.
  EXPECT_EQ(im.at(68 + 33, 43 + 30), red);
  EXPECT_EQ(im.at(68 + 57, 43 + 58), red);
  EXPECT_EQ(im.count(red), 25 * 29);
  // The caption stands on the base line 119, starting at x 68.
  XFontStruct *font = XQueryFont(dpy, XGContextFromGC(DefaultGC(dpy, DefaultScreen(dpy))));
  ASSERT_NE(font, nullptr);
  int in_band = 0, total = im.count(blue);
  for (int y = 119 - font->ascent; y < 119 + font->descent; ++y)
    for (int x = 68; x < 68 + XTextWidth(font, caption, 3); ++x) in_band += im.at(x, y) == blue;
  EXPECT_GT(total, 0);
  // Every blue pixel must lie in the caption's text box, whose base line is 12 rows below the
  // picture's bottom edge, 43 + 64 + 12 = 119.
  EXPECT_EQ(in_band, total);
  XFreeFontInfo(nullptr, font, 1);
}

TEST_F(MeterTest, SameTextBufferRepaintsAndMinimumChangesNothing) {
  static char caption[] = "III";
  make(100, 100, {{XqvNcolorText, XtArgVal(blue)}, {XqvNtextString, XtArgVal(caption)}});
  Image before;
  read(before);
  // Changes the text in place, so the widget is given the same address as before and comparing
  // pointers would find no change. The wider letters leave more blue pixels if the new text is
  // painted.
  std::strcpy(caption, "WWW");
  set(XqvNtextString, XtArgVal(caption));
  Image after;
  read(after);
  EXPECT_GT(after.count(blue), before.count(blue));

  // minimum alone: the same pixels and no Expose from the server.
  XSync(dpy, False);
  Arg a;
  XtSetArg(a, const_cast<char *>(XqvNminimum), 5);
  // Called directly and not through set, whose pump would dispatch an Expose before the check
  // below could find it. The XSync that follows brings any such event into the queue.
  XtSetValues(meter, &a, 1);
  XSync(dpy, False);
  XEvent ev;
  EXPECT_FALSE(XCheckTypedWindowEvent(dpy, XtWindow(meter), Expose, &ev));
  Image same;
  read(same);
  for (int y = 0; y < same.h; ++y)
    for (int x = 0; x < same.w; ++x) ASSERT_EQ(same.at(x, y), after.at(x, y)) << x << "," << y;
}

TEST_F(MeterTest, IndicatorColourChangesButMeterColourStays) {
  make(64, 64, {{XqvNchoice, XqvMETER_BAR}, {XqvNpowerLevel, 100}});
  set(XqvNcolorIndicator, XtArgVal(green));
  Image im;
  read(im);
  EXPECT_EQ(im.count(red), 0);
  EXPECT_EQ(im.count(green), 25 * 29);
  // Column 32 is the left edge of the frame, just outside the bar, so the indicator's colour does
  // not cover it.
  EXPECT_EQ(im.at(32, 40), black);  // the bar's frame, in colorMeter
  set(XqvNcolorMeter, XtArgVal(blue));
  set(XqvNpowerLevel, 99);
  Image later;
  read(later);
  // The new level forces a repaint after the colorMeter change, and the frame still has its first
  // colour.
  EXPECT_EQ(later.at(32, 40), black);
  EXPECT_EQ(later.count(blue), 0);
}

TEST_F(MeterTest, OutOfRangeStyleAndSourceAreRefused) {
  make(64, 64, {{XqvNchoice, 9}, {XqvNpowerSource, 2}});
  int choice = -1, source = -1;
  XtVaGetValues(meter, XqvNchoice, &choice, XqvNpowerSource, &source, nullptr);
  // At creation, style 9 becomes 1 and source 2 becomes 0. Later bad values are dropped instead: 5
  // leaves the gauge in place and -1 leaves source 1.
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(source, 0);
  set(XqvNchoice, XqvMETER_GAUGE);
  set(XqvNchoice, 5);
  set(XqvNpowerSource, 1);
  set(XqvNpowerSource, -1);
  XtVaGetValues(meter, XqvNchoice, &choice, XqvNpowerSource, &source, nullptr);
  EXPECT_EQ(choice, XqvMETER_GAUGE);
  EXPECT_EQ(source, 1);
}

TEST_F(MeterTest, StyleZeroShowsOnlyTheBackgroundAndCaption) {
  static char caption[] = "cap";
  make(100, 100,
       {{XqvNchoice, XqvMETER_NONE}, {XqvNcolorText, XtArgVal(blue)}, {XqvNtextString, XtArgVal(caption)}});
  Image im;
  read(im);
  int blue_pixels = im.count(blue);
  EXPECT_GT(blue_pixels, 0);
  // White and blue together account for every pixel, so no frame, symbol or indicator was drawn.
  EXPECT_EQ(im.count(white) + blue_pixels, im.w * im.h);
}

}  // namespace
