// powermeter: a fixed-size window holding a Meter widget, switched between
// its four styles by keys, actions and a popup menu, and updated by a timer
// from the program's own readings -- a demonstration sequence, level 100
// down to 0 with the power source alternating, not the machine's battery.
// The timer also sets the caption, the icon name and the icon's bar.
#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Meter.h"
#include "images.h"
#include "powermeter.h"

namespace {

// Xt and Motif declare their string parameters as plain char *, so literals need this cast. The
// text must still not be written to.
char *S(const char *s) { return const_cast<char *>(s); }

struct AppData {
  Pixel colorPowerSource, colorMeter, colorIndicator, colorCritical;
  int update;
  String readout;
};

struct IconData {
  Pixmap icon;
  GC draw, erase;
  Pixmap source[2];
};

// Xt callbacks get little context, so the program's state lives in these globals. toplevelWidget
// must be set before the icon helpers run, and meterWidget before a menu or action handler does.
Widget toplevelWidget, meterWidget, menu;
AppData appdata;
IconData iconData;
// The style last picked from the menu, stepped to by next_meter, or read back from the widget by
// the timer. The set_meter family leaves it alone, so readers that need the current style ask the
// widget first.
int selection = 0;
void *batteryInfo = nullptr;

// name becomes the button's widget name and so its default label, while style is the word
// style_from_name understands. style is also handed to the callback as client data, so it must
// outlive the menu; literals do.
struct MenuEntry {
  Widget button;
  const char *name;
  const char *style;
};
MenuEntry menuTable[4] = {
    {nullptr, "Bar Graph", "barGraph"},
    {nullptr, "Digital Readout", "digital"},
    {nullptr, "Fuel Gauge", "fuelGauge"},
    {nullptr, "Histogram", "histogram"},
};

float level = 100;
bool level_first = true;
int source_flag = 0;
// The position and height of the bar last painted into the icon, kept so that the next update can
// erase exactly that area.
float bar_y = 0, bar_h = 0;
bool bar_drawn = false;
char caption[64];

// The loose "*" bindings let one option reach both the program's own resources and the Meter
// widget's resource of the same name. -colorText has no field in AppData and works through the
// widget alone.
XrmOptionDescRec options[] = {
    {S("-colorText"), S("*colorText"), XrmoptionSepArg, nullptr},
    {S("-colorPowerSource"), S("*colorPowerSource"), XrmoptionSepArg, nullptr},
    {S("-colorIndicator"), S("*colorIndicator"), XrmoptionSepArg, nullptr},
    {S("-colorCritical"), S("*colorCritical"), XrmoptionSepArg, nullptr},
    {S("-colorMeter"), S("*colorMeter"), XrmoptionSepArg, nullptr},
    {S("-update"), S("*update"), XrmoptionSepArg, nullptr},
    {S("-readout"), S("*readout"), XrmoptionSepArg, nullptr},
};

#define OFF(field) XtOffsetOf(AppData, field)
// The update default is XtRImmediate, so 10 is the value itself, in seconds. The colours are
// strings that Xt converts to pixels.
XtResource app_resources[] = {
    {S("readout"), S("Readout"), S(XtRString), sizeof(String), OFF(readout), S(XtRString), (XtPointer) "digital"},
    {S("update"), S("Update"), S(XtRInt), sizeof(int), OFF(update), S(XtRImmediate), (XtPointer)10},
    {S("colorPowerSource"), S("ColorPowerSource"), S(XtRPixel), sizeof(Pixel), OFF(colorPowerSource), S(XtRString),
     (XtPointer) "Black"},
    {S("colorMeter"), S("ColorMeter"), S(XtRPixel), sizeof(Pixel), OFF(colorMeter), S(XtRString),
     (XtPointer) "Black"},
    {S("colorIndicator"), S("ColorIndicator"), S(XtRPixel), sizeof(Pixel), OFF(colorIndicator), S(XtRString),
     (XtPointer) "Black"},
    {S("colorCritical"), S("ColorCritical"), S(XtRPixel), sizeof(Pixel), OFF(colorCritical), S(XtRString),
     (XtPointer) "Black"},
};
#undef OFF

const char kTranslations[] =
    "<Key>Return: next_meter()\n\t<Key>N: next_meter()\n\t<Key>Q: bye()\n\t<Key>B: set_meter(barGraph)\n\t"
    "<Key>D: set_meter(digital)\n\t<Key>G: set_meter(fuelGauge)\n\t<Key>H: set_meter(histogram)";

// ---------------------------------------------------------------- readings

int GetPowerLevel() {
  // The first call returns 100 without stepping. Later calls give 99, 98 and so on to 0; the step
  // to -1 then wraps to 100, a cycle of 101 readings.
  if (level_first) {
    level_first = false;
  } else {
    level -= 1;
    if (level < 0) level = 100;
  }
  return int(level);
}

int GetPowerSource() {
  // The flag starts at 0 and flips before it is returned, so the first reading is source 1, then
  // 0, then 1 again.
  source_flag = !source_flag;
  return source_flag;
}

void *GetBatteryInfo() { return nullptr; }

int style_from_name(const char *name, int *style) {
  // A null name is treated as empty. Any name not matched below gives XqvMETER_NONE, so a misspelt
  // style selects no picture instead of keeping the old one.
  if (!name) name = "";
  if (std::strcmp(name, "histogram") == 0)
    *style = XqvMETER_HISTOGRAM;
  else if (std::strcmp(name, "digital") == 0)
    *style = XqvMETER_DIGITAL;
  else if (std::strcmp(name, "fuelGauge") == 0)
    *style = XqvMETER_GAUGE;
  else if (std::strcmp(name, "barGraph") == 0)
    *style = XqvMETER_BAR;
  else
    *style = XqvMETER_NONE;
  return *style;
}

// -------------------------------------------------------------------- icon

Pixmap MakePixmap(const MeterBitmap &b) {
  Display *dpy = XtDisplay(toplevelWidget);
  Screen *scr = DefaultScreenOfDisplay(dpy);
  return XCreatePixmapFromBitmapData(dpy, RootWindowOfScreen(scr),
                                     const_cast<char *>(reinterpret_cast<const char *>(b.bits)), b.width, b.height,
                                     BlackPixelOfScreen(scr), WhitePixelOfScreen(scr), DefaultDepthOfScreen(scr));
}

void set_icon_hint() {
  XWMHints hints;
  std::memset(&hints, 0, sizeof hints);
  hints.flags = IconPixmapHint;
  // The pixmap's id stays the same after a redraw, but setting the property again still sends a
  // PropertyNotify, which gives the window manager a cue to fetch the new picture.
  hints.icon_pixmap = iconData.icon;
  XSetWMHints(XtDisplay(toplevelWidget), XtWindow(toplevelWidget), &hints);
}

// Must run after the toplevel is realized, because the hint is set on its window. Until then
// iconData.icon is None, which update_icon tests.
void make_icon() {
  Display *dpy = XtDisplay(toplevelWidget);
  Screen *scr = DefaultScreenOfDisplay(dpy);
  iconData.icon = MakePixmap(icon_image(0));
  iconData.source[0] = MakePixmap(icon_image(1));
  iconData.source[1] = MakePixmap(icon_image(2));
  XGCValues v;
  v.foreground = BlackPixelOfScreen(scr);
  v.background = WhitePixelOfScreen(scr);
  iconData.draw = XCreateGC(dpy, iconData.icon, GCForeground | GCBackground, &v);
  v.foreground = WhitePixelOfScreen(scr);
  iconData.erase = XCreateGC(dpy, iconData.icon, GCForeground, &v);
  set_icon_hint();
}

void update_icon(int source, int lvl, const char *text) {
  // The first reading is taken before the window and the icon exist, so that call ends here.
  if (!XtIsRealized(toplevelWidget) || iconData.icon == None) return;
  Display *dpy = XtDisplay(toplevelWidget);
  // Scales the level to the 19 rows inside the battery box. Level 100 gives 19 rows, 26 to 44;
  // level 50 gives 950 / 100 = 9 rows, 36 to 44; level 0 gives none.
  int h = (lvl * 19) / 100;
  XSetIconName(dpy, XtWindow(toplevelWidget), text);
  if (bar_drawn)
    XFillRectangle(dpy, iconData.icon, iconData.erase, 20, int(bar_y), 19, unsigned(bar_h));
  else
    bar_drawn = true;
  // Copies just the top 21 rows, 0 to 20, so the battery base drawn from row 22 down is left as it
  // was.
  XCopyPlane(dpy, iconData.source[source ? 1 : 0], iconData.icon, iconData.draw, 0, 0, 50, 21, 0, 0, 1);
  int y = 45 - h;
  if (h > 0) XFillRectangle(dpy, iconData.icon, iconData.draw, 20, y, 19, unsigned(h));
  bar_y = float(y);
  bar_h = float(h);
  set_icon_hint();
}

// ------------------------------------------------------------------- timer

void update_meter_on_time_events(XtPointer client, XtIntervalId *) {
  Widget meter = static_cast<Widget>(client);
  int lvl = GetPowerLevel();
  int src = GetPowerSource();
  XtVaSetValues(meter, XqvNpowerLevel, lvl, XqvNpowerSource, src, nullptr);
  // An action may have changed the style since the last tick, so it is read back here. Before
  // realization selection keeps its initial 0, so the first call sets no caption.
  if (XtIsRealized(meter)) XtVaGetValues(meter, XqvNchoice, &selection, nullptr);
  if (selection >= 1 && selection <= 4) {
    if (src == 1)
      std::snprintf(caption, sizeof caption, "mins left    ");
    else
      std::snprintf(caption, sizeof caption, "%% charged");
    XtVaSetValues(meter, XqvNtextString, caption, nullptr);
    update_icon(src, lvl, caption);
  }
  // A period below one second is taken as one: a zero timer would spin.
  unsigned long period = appdata.update < 1 ? 1000ul : static_cast<unsigned long>(appdata.update) * 1000ul;
  // An Xt timeout fires once, so each run arms the next one. With the default of 10 the period is
  // 10000 ms.
  XtAppAddTimeOut(XtWidgetToApplicationContext(meter), period, update_meter_on_time_events, meter);
}

void RestrictResizing() {
  Dimension width = 0, height = 0;
  XtVaGetValues(toplevelWidget, XtNwidth, &width, XtNheight, &height, nullptr);
  XSizeHints hints;
  std::memset(&hints, 0, sizeof hints);
  // Equal minimum and maximum sizes ask the window manager to keep the window at its present size.
  // The toplevel must be realized first, since the hints go on its window.
  hints.flags = PSize | PMinSize | PMaxSize;
  hints.width = hints.min_width = hints.max_width = width;
  hints.height = hints.min_height = hints.max_height = height;
  XSetWMNormalHints(XtDisplay(toplevelWidget), XtWindow(toplevelWidget), &hints);
}

// ------------------------------------------------------------ menu, actions

void post_menu_handler(Widget, XtPointer client, XEvent *event, Boolean *) {
  Widget m = static_cast<Widget>(client);
  unsigned int button = 0;
  XtVaGetValues(m, XmNwhichButton, &button, nullptr);
  // The handler sees presses of every button, so it compares with the one the menu is set to
  // answer. The menu is positioned before it is managed, so that it appears at the pointer.
  if (event->type == ButtonPress && event->xbutton.button == button) {
    XmMenuPosition(m, &event->xbutton);
    XtManageChild(m);
  }
}

void activate_callback(Widget, XtPointer client, XtPointer) {
  style_from_name(static_cast<const char *>(client), &selection);
  XtVaSetValues(meterWidget, XqvNchoice, selection, nullptr);
}

void apply_readout() {
  int style;
  style_from_name(appdata.readout, &style);
  XtVaSetValues(meterWidget, XqvNchoice, style, nullptr);
}

void next_meter_proc(Widget, XEvent *, String *, Cardinal *) {
  if (!XtIsRealized(meterWidget)) return;
  XtVaGetValues(meterWidget, XqvNchoice, &selection, nullptr);
  // Steps 1, 2, 3, 4 and back to 1. Style 0 also moves on to 1, so the cycle leaves the empty
  // style and does not return to it.
  selection = selection == 4 ? 1 : selection + 1;
  XtVaSetValues(meterWidget, XqvNchoice, selection, nullptr);
}

// The style actions take the style from their first parameter.  Bound
// without one, the four named actions set their own style and "set_meter"
// does nothing.
void set_meter_style(String *params, Cardinal *num_params, int fallback) {
  int style;
  // A given parameter wins over the fallback, even when its name is unknown and the style becomes
  // 0. The fallback of -1 marks an action that has no style of its own.
  if (num_params && *num_params >= 1)
    style_from_name(params[0], &style);
  else if (fallback >= 0)
    style = fallback;
  else
    return;
  XtVaSetValues(meterWidget, XqvNchoice, style, nullptr);
}
void set_meter_proc(Widget, XEvent *, String *p, Cardinal *n) { set_meter_style(p, n, -1); }
void bar_proc(Widget, XEvent *, String *p, Cardinal *n) { set_meter_style(p, n, XqvMETER_BAR); }
void digital_proc(Widget, XEvent *, String *p, Cardinal *n) { set_meter_style(p, n, XqvMETER_DIGITAL); }
void gauge_proc(Widget, XEvent *, String *p, Cardinal *n) { set_meter_style(p, n, XqvMETER_GAUGE); }
void histograph_proc(Widget, XEvent *, String *p, Cardinal *n) { set_meter_style(p, n, XqvMETER_HISTOGRAM); }

void bye_proc(Widget w, XEvent *, String *, Cardinal *) {
  XtCloseDisplay(XtDisplay(w));
  std::exit(0);
}

// kTranslations uses next_meter, bye and set_meter; the other names are there for translations
// supplied through resources.
XtActionsRec actions[] = {
    {S("next_meter"), next_meter_proc}, {S("bye"), bye_proc},         {S("bar"), bar_proc},
    {S("digital"), digital_proc},       {S("gauge"), gauge_proc},     {S("histograph"), histograph_proc},
    {S("set_meter"), set_meter_proc},
};

}  // namespace

int powermeter_main(int argc, char **argv) {
  // Takes the options listed above out of argv and puts them in the resource database, so it has
  // to come before XtGetApplicationResources reads that database.
  toplevelWidget = XtInitialize(argv[0], S("XPowermeter"), options, XtNumber(options), &argc, argv);

  XtAddActions(actions, XtNumber(actions));
  XtTranslations translations = XtParseTranslationTable(kTranslations);
  XtGetApplicationResources(toplevelWidget, &appdata, app_resources, XtNumber(app_resources), nullptr, 0);

  meterWidget = XtCreateManagedWidget(S("meter"), XqvmeterWidgetClass, toplevelWidget, nullptr, 0);
  // The program posts the menu itself.
  Arg arg;
  XtSetArg(arg, XmNpopupEnabled, XmPOPUP_DISABLED);
  menu = XmCreatePopupMenu(meterWidget, S("menu"), &arg, 1);
  XtAddEventHandler(meterWidget, ButtonPressMask, False, post_menu_handler, menu);
  for (MenuEntry &e : menuTable) {
    e.button = XtCreateManagedWidget(S(e.name), xmPushButtonWidgetClass, menu, nullptr, 0);
    // The entry's style word travels as client data, so one callback serves all four buttons.
    XtAddCallback(e.button, XmNactivateCallback, activate_callback, const_cast<char *>(e.style));
  }

  batteryInfo = GetBatteryInfo();
  XtVaSetValues(meterWidget, XqvNpowerLevel, 0, nullptr);
  apply_readout();
  // Called directly to show the first reading, level 100 and source 1, and to start the timer
  // chain.
  update_meter_on_time_events(meterWidget, nullptr);

  // Augmenting adds these keys without replacing bindings the widget already has for the same
  // events. After realization come the size hints and the icon, both of which need the window.
  XtAugmentTranslations(meterWidget, translations);
  XtRealizeWidget(toplevelWidget);
  RestrictResizing();
  make_icon();
  XtMainLoop();
  return 0;
}
