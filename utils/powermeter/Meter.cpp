// The Meter widget: paints the chosen style into an off-screen 64 x 64
// buffer from its built-in pictures and copies the buffer, centred, into
// its window, with the caption 76 pixels below the picture's top.
#include <X11/StringDefs.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "MeterP.h"
#include "images.h"

namespace {

// The Intrinsics declare these string fields without const, though the literals put there must not
// be written to.
char *S(const char *s) { return const_cast<char *>(s); }

// Pictures 0 to 4 belong to the styles and are indexed by choice; 5 and 6 are the power source
// icons, indexed by 5 + powerSource.
constexpr int kImages = 7;
// The Intrinsics release the class record is written for (R5); later
// releases take it as it is.
constexpr XtVersionType kIntrinsicsVersion = 11005;
constexpr int kBufferSize = 64;

XqvmeterWidget M(Widget w) { return reinterpret_cast<XqvmeterWidget>(w); }

// choice indexes both the pictures and the table of painters, so a value that gets past this test
// would read outside them.
bool valid_choice(int c) { return c >= XqvMETER_NONE && c <= XqvMETER_HISTOGRAM; }
bool valid_source(int s) { return s == 0 || s == 1; }

#define OFF(field) XtOffsetOf(XqvmeterRec, meter.field)
// Defaults are given as strings, and the Intrinsics convert them to int or Pixel when a widget is
// created. textString keeps the pointer it is given, since no code here copies the text.
XtResource resources[] = {
    {S(XqvNminimum), S(XqvCMin), S(XtRInt), sizeof(int), OFF(minimum), S(XtRString), (XtPointer) "0"},
    {S(XqvNmaximum), S(XqvCMax), S(XtRInt), sizeof(int), OFF(maximum), S(XtRString), (XtPointer) "100"},
    {S(XqvNpowerLevel), S(XqvCPowerLevel), S(XtRInt), sizeof(int), OFF(powerLevel), S(XtRString), (XtPointer) "0"},
    {S(XqvNpowerSource), S(XqvCPowerSource), S(XtRInt), sizeof(int), OFF(powerSource), S(XtRString),
     (XtPointer) "0"},
    {S(XqvNcolorPowerSource), S(XqvCColorPowerSource), S(XtRPixel), sizeof(Pixel), OFF(colorPowerSource),
     S(XtRString), (XtPointer) "Black"},
    {S(XqvNcolorIndicator), S(XqvCColorIndicator), S(XtRPixel), sizeof(Pixel), OFF(colorIndicator), S(XtRString),
     (XtPointer) "Black"},
    {S(XqvNcolorMeter), S(XqvCColorMeter), S(XtRPixel), sizeof(Pixel), OFF(colorMeter), S(XtRString),
     (XtPointer) "Black"},
    {S(XqvNcolorText), S(XqvCColorText), S(XtRPixel), sizeof(Pixel), OFF(colorText), S(XtRString),
     (XtPointer) "Black"},
    {S(XqvNtextString), S(XqvCTextString), S(XtRString), sizeof(String), OFF(textString), S(XtRString),
     (XtPointer) ""},
    {S(XqvNchoice), S(XqvCChoice), S(XtRInt), sizeof(int), OFF(choice), S(XtRString), (XtPointer) "1"},
};
#undef OFF

// XtGetGC hands out shared, read-only contexts: they must not be changed, and each needs a
// matching XtReleaseGC. The background matters for XCopyPlane and XDrawImageString, which paint
// the clear bits with it; the erase context just fills and draws outlines with its foreground.
GC get_gc(Widget w, Pixel fg, bool with_background) {
  XGCValues values;
  values.foreground = fg;
  values.background = w->core.background_pixel;
  return XtGetGC(w, with_background ? GCForeground | GCBackground : GCForeground, &values);
}

// ------------------------------------------------------------ drawing steps

void draw_frame(XqvmeterWidget m) {
  // XDrawRectangle covers one pixel more than the given width and height, so 63 reaches the last
  // row and column of the 64-pixel buffer.
  XDrawRectangle(XtDisplay(m), m->meter.buffer, m->meter.eraseGC, 0, 0, 63, 63);
}

void draw_source_icon(XqvmeterWidget m) {
  const XqvMeterImage &img = m->meter.images[5 + m->meter.powerSource];
  // Just the top 23 rows of the icon are copied, to the buffer's top left corner.
  XCopyPlane(XtDisplay(m), img.bitmap, m->meter.buffer, m->meter.sourceGC, 0, 0, img.width, 23, 0, 0, 1);
}

void draw_background(XqvmeterWidget m) {
  const XqvMeterImage &img = m->meter.images[m->meter.choice];
  // The pictures are one bit deep and the buffer has the screen's depth, so XCopyArea would not
  // do: XCopyPlane turns set bits into the meter colour and clear bits into the background.
  XCopyPlane(XtDisplay(m), img.bitmap, m->meter.buffer, m->meter.meterGC, 0, 0, img.width, img.height, 0, 0, 1);
}

// The order matters: each copy paints its clear bits too, so the icon would vanish if the style's
// picture came after it.
void paint_common(XqvmeterWidget m) {
  draw_frame(m);
  draw_background(m);
  draw_source_icon(m);
}

void paint_bar(XqvmeterWidget m) {
  paint_common(m);
  // The bar grows upward from a fixed lower edge at y = 59, with 29 rows for 100 percent. Level 50
  // gives 1450 / 100 = 14 rows, from 45 to 58. Levels below 4 round to no rows and draw nothing.
  int h = (m->meter.powerLevel * 29) / 100;
  if (h > 0)
    XFillRectangle(XtDisplay(m), m->meter.buffer, m->meter.indicatorGC, 33, 59 - h, 25, unsigned(h));
}

void paint_digital(XqvmeterWidget m) {
  paint_common(m);
  char text[32];
  // Padding to three digits keeps the text the same width from 0 to 100, so the percent sign does
  // not move.
  int n = std::snprintf(text, sizeof text, "%3d %%", m->meter.powerLevel);
  XDrawImageString(XtDisplay(m), m->meter.buffer, m->meter.indicatorGC, 20, 50, text, n);
}

void paint_gauge(XqvmeterWidget m) {
  paint_common(m);
  int x1, y1, x2, y2;
  XqvMeterNeedle(m->meter.powerLevel, &x1, &y1, &x2, &y2);
  XDrawLine(XtDisplay(m), m->meter.buffer, m->meter.indicatorGC, x1, y1, x2, y2);
}

void paint_histogram(XqvmeterWidget m) { paint_common(m); }

// Indexed by choice, so the order must match the style numbers and the pictures. Style 0 has no
// painter, and meter_redraw then copies the buffer as it was last left.
void (*const painters[5])(XqvmeterWidget) = {nullptr, paint_bar, paint_digital, paint_gauge, paint_histogram};

// Painting off-screen first means the window does not show the half-drawn steps. The window must
// already exist here, which the callers ensure by testing that it is visible.
void meter_redraw(XqvmeterWidget m) {
  if (auto paint = painters[m->meter.choice]) paint(m);
  const XqvMeterImage &img = m->meter.images[m->meter.choice];
  // The offset comes from the current size at each redraw: a 64-pixel picture in a 100-pixel
  // window starts at 18. In a smaller window it turns negative and the picture is clipped evenly
  // at both sides.
  int x = (int(m->core.width) - int(img.width)) / 2;
  int y = (int(m->core.height) - int(img.height)) / 2;
  XCopyArea(XtDisplay(m), m->meter.buffer, XtWindow(m), m->meter.meterGC, 0, 0, img.width, img.height, x, y);
  const char *text = m->meter.textString ? m->meter.textString : "";
  XDrawImageString(XtDisplay(m), XtWindow(m), m->meter.textGC, x, y + 76, text, int(std::strlen(text)));
}

// ----------------------------------------------------------------- methods

void MeterInitialize(Widget request, Widget new_w, ArgList, Cardinal *) {
  XqvmeterWidget m = M(new_w);
  XqvmeterPart &p = m->meter;
  // Values that would index past the pictures keep the defaults.
  if (!valid_choice(p.choice)) p.choice = XqvMETER_BAR;
  if (!valid_source(p.powerSource)) p.powerSource = 0;
  for (int i = 0; i < kImages; ++i) {
    // The handles start as None and are filled in below, once the display is at hand; MeterDestroy
    // relies on None to tell which were made.
    MeterBitmap b = meter_image(i);
    p.images[i] = {None, b.width, b.height, b.bits};
  }
  // Without a requested size the widget must choose one, because a window of zero width or height
  // cannot be created.
  if (request->core.width == 0) m->core.width = 100;
  if (request->core.height == 0) m->core.height = 100;

  p.textGC = get_gc(new_w, p.colorText, true);
  p.meterGC = get_gc(new_w, p.colorMeter, true);
  p.indicatorGC = get_gc(new_w, p.colorIndicator, true);
  p.sourceGC = get_gc(new_w, p.colorPowerSource, true);
  p.eraseGC = get_gc(new_w, m->core.background_pixel, false);

  Display *dpy = XtDisplay(new_w);
  // The widget has no window until it is realized, so the root window stands in to tell the server
  // which screen the pixmaps are for.
  Window root = RootWindowOfScreen(XtScreen(new_w));
  auto bitmap = [&](XqvMeterImage &img) {
    img.bitmap = XCreateBitmapFromData(dpy, root, reinterpret_cast<const char *>(img.bits), img.width, img.height);
  };
  for (int i = 0; i < 5; ++i) bitmap(p.images[i]);
  // The buffer has the screen's default depth, and XCopyArea needs source and destination of equal
  // depth, so the widget's window must have that depth too.
  p.buffer = XCreatePixmap(dpy, root, kBufferSize, kBufferSize, DefaultDepthOfScreen(XtScreen(new_w)));
  // A new pixmap's contents are undefined, and style 0 paints nothing.
  XFillRectangle(dpy, p.buffer, p.eraseGC, 0, 0, kBufferSize, kBufferSize);
  bitmap(p.images[5]);
  bitmap(p.images[6]);
}

void MeterDestroy(Widget w) {
  XqvmeterPart &p = M(w)->meter;
  Display *dpy = XtDisplay(w);
  for (XqvMeterImage &img : p.images)
    if (img.bitmap != None) XFreePixmap(dpy, img.bitmap);
  if (p.buffer != None) XFreePixmap(dpy, p.buffer);
  // These contexts may be shared with other widgets, so they are released through the Intrinsics
  // and not freed with XFreeGC.
  for (GC gc : {p.textGC, p.meterGC, p.indicatorGC, p.sourceGC, p.eraseGC}) XtReleaseGC(w, gc);
}

// Nothing to update: no position is stored, and meter_redraw works it out from the current size.
void MeterResize(Widget) {}

void MeterExpose(Widget w, XEvent *, Region) {
  // The class record asks for visible_interest, so the Intrinsics keep this flag up to date and a
  // fully covered meter is not painted. The region is ignored and the whole picture drawn.
  if (w->core.visible) meter_redraw(M(w));
}

Boolean MeterSetValues(Widget current, Widget, Widget new_w, ArgList, Cardinal *) {
  XqvmeterWidget cur = M(current), m = M(new_w);
  XqvmeterPart &p = m->meter;
  // A refused value falls back to the one in force before the call, not to the default that
  // MeterInitialize uses.
  if (!valid_choice(p.choice)) p.choice = cur->meter.choice;
  if (!valid_source(p.powerSource)) p.powerSource = cur->meter.powerSource;

  const char *now = cur->meter.textString ? cur->meter.textString : "";
  const char *next = p.textString ? p.textString : "";
  bool redraw = std::strcmp(now, next) == 0 || p.powerLevel != cur->meter.powerLevel ||
                p.choice != cur->meter.choice;
  // The colour is fixed in the shared context, so a new colour needs a new context. Returning True
  // makes the Intrinsics clear the window and send an exposure, so MeterExpose does the redraw and
  // none is needed here.
  if (p.colorIndicator != cur->meter.colorIndicator) {
    XtReleaseGC(new_w, p.indicatorGC);
    p.indicatorGC = get_gc(new_w, p.colorIndicator, true);
    return True;
  }
  if (redraw && XtIsRealized(new_w) && new_w->core.visible) meter_redraw(m);
  return False;
}

}  // namespace

void XqvMeterNeedle(int level, int *x1, int *y1, int *x2, int *y2) {
  // The needle sweeps a half circle from left to right around (31, 55), between radius 13 and 27.
  // Level 0 is 180 degrees and gives (18, 55) to (4, 55); level 100 is 0 degrees and gives (44,
  // 55) to (58, 55). The sine is subtracted because y grows downward.
  int d = 180 - (level * 180) / 100;
  volatile float a = float(d) / 180.0f * float(M_PI);
  float c = std::cos(float(a)), s = std::sin(float(a));
  // volatile forces each product to be stored as a float. On machines that calculate with more
  // precision, a leftover fraction could otherwise change the truncation to int and move an end by
  // a pixel.
  volatile float t13c = 13.0f * c, t13s = 13.0f * s, t27c = 27.0f * c, t27s = 27.0f * s;
  *x1 = int(31.0f + t13c);
  *y1 = int(55.0f - t13s);
  *x2 = int(31.0f + t27c);
  *y2 = int(55.0f - t27s);
}

XqvmeterClassRec XqvmeterClassRecord = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&widgetClassRec),
        /* class_name */ S("Meter"),
        /* widget_size */ sizeof(XqvmeterRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ MeterInitialize,
        /* initialize_hook */ nullptr,
        /* realize */ XtInheritRealize,
        /* actions */ nullptr,
        /* num_actions */ 0,
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ True,
        /* compress_enterleave */ True,
        /* visible_interest */ True,
        /* destroy */ MeterDestroy,
        /* resize */ MeterResize,
        /* expose */ MeterExpose,
        /* set_values */ MeterSetValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ kIntrinsicsVersion,
        /* callback_private */ nullptr,
        /* tm_table */ nullptr,
        /* query_geometry */ nullptr,
        /* display_accelerator */ nullptr,
        /* extension */ nullptr,
    },
    {/* extension */ nullptr},
};

WidgetClass XqvmeterWidgetClass = reinterpret_cast<WidgetClass>(&XqvmeterClassRecord);
