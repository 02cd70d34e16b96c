// fbmode: sets and reports the video mode and the panning origin of a
// laptop's colour framebuffer through the vendor's X extension, carrying out
// its options from left to right.  Everything it prints goes to standard
// error.
#include <X11/Xlib.h>
#include <X11/Xmu/Error.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fbmode.h"
#include "platform/xquonfb.h"

namespace {

// fbmode_main replaces this with argv[0] before anything is printed, so prefixed messages carry
// the name the program was run by.
const char *progName = "fbmode";

struct Mode {
  const char *name;
  const char *description;
};
// A row's index is the mode number itself: set_mode sends it and query_extension looks it up, so
// "vga" in row 3 goes out as 3. Reordering rows would change what each name sets. The count 6 is
// repeated in both functions.
const Mode modes[6] = {
    {"off", "  Board Inactive"},           {"ntsc", " Interlaced 640x480"},
    {"pal", "  Interlaced 768x576"},       {"vga", "  Non interlaced 640x480"},
    {"svga", " Non interlaced 1024x768"},  {"hires", "Non interlaced 1152x900"},
};

// The format goes to fprintf with arg as its only value, so it may hold at most one %s; a null
// format prints the usage text alone. The exit status is 0 even after an option error.
[[noreturn]] void usage(const char *format, const char *arg) {
  if (format) {
    std::fprintf(stderr, "%s:  ", progName);
    std::fprintf(stderr, format, arg);
    std::fprintf(stderr, "\n\n");
  }
  std::fprintf(stderr, "usage:  %s [-display host:dpy] option ...\n", progName);
  std::fprintf(stderr, "\t-q or -query to get extension info\n");
  std::fprintf(stderr, "\t-origin x, y  or -o x,y to set origin\n");
  std::fprintf(stderr, "\t-mode m  or -m m  to set mode\n");
  std::fprintf(stderr, "\n\tsupported modes:\n");
  for (const Mode &m : modes) std::fprintf(stderr, "\t\t %s   %s\n", m.name, m.description);
  std::exit(0);
}

// 1 to 9 decimal digits, kept modulo 65536; the text after them, or null.
const char *get_number(const char *text, unsigned short *value) {
  int n = 0;
  while (std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
  // Nine digits at most keep atoi within int; the cast above the return then wraps, so 70000
  // becomes 4464. A sign or leading blank gives n == 0 and is refused.
  if (n == 0 || n > 9) return nullptr;
  *value = static_cast<unsigned short>(std::atoi(text));
  return text + n;
}

void set_mode(Display *dpy, const char *name) {
  for (int i = 0; i < 6; ++i) {
    if (std::strcmp(modes[i].name, name) == 0) {
      XQuonVmbLCFBSetMode(dpy, i);
      // Exiting does not send what Xlib still buffers, so without the flush a later bad option
      // could lose this mode.
      XFlush(dpy);
      return;
    }
  }
  std::fprintf(stderr, "%s: unknown mode %s\n", progName, name);
  std::exit(1);
}

void set_origin(Display *dpy, const char *text) {
  unsigned short x, y;
  const char *rest = get_number(text, &x);
  // The comma must touch x and y must touch the comma, so "100, 50" fails in the second
  // get_number. Nothing is sent unless both numbers are read.
  if (rest && *rest == ',' && get_number(rest + 1, &y)) {
    XQuonVmbLCFBSetOrigin(dpy, x, y);
    XFlush(dpy);
    return;
  }
  std::fprintf(stderr, "%s: unknown origin %s\n", progName, text);
  std::exit(1);
}

void query_extension(Display *dpy) {
  int major, minor;
  unsigned char mode;
  unsigned short x, y, tw, th, vw, vh;
  // The order matters, since the display size is asked for the mode read just before. The first
  // failing call ends the run before any of the report is printed.
  if (!XQuonVmbLCFBQueryVersion(dpy, &major, &minor) || !XQuonVmbLCFBQueryMode(dpy, &mode) ||
      !XQuonVmbLCFBQueryOrigin(dpy, &x, &y) || !XQuonVmbLCFBQueryDisplaySize(dpy, mode, &tw, &th, &vw, &vh)) {
    std::fprintf(stderr, "%s: bad implementation\n", progName);
    std::exit(1);
  }
  std::fprintf(stderr, "%s:  \n", progName);
  std::fprintf(stderr, "major version = %d, minor version = %d\n", major, minor);
  // A mode the table does not name is shown by its number.
  if (mode < 6)
    std::fprintf(stderr, "mode = %s\n", modes[mode].name);
  else
    std::fprintf(stderr, "mode = %d\n", mode);
  std::fprintf(stderr, "origin = %d, %d\n", x, y);
  std::fprintf(stderr, "total display size = %d, %d\n", tw, th);
  std::fprintf(stderr, "viewable display size = %d, %d\n", vw, vh);
}

// Xlib's default handler ends the program; returning from this one lets the remaining options run
// after a failed request.
int local_xerror(Display *dpy, XErrorEvent *event) {
  XmuPrintDefaultErrorMessage(dpy, event, stderr);
  return 0;
}

bool is(const char *arg, const char *long_name, const char *short_name) {
  return std::strcmp(arg, long_name) == 0 || std::strcmp(arg, short_name) == 0;
}

}  // namespace

int fbmode_main(int argc, char **argv) {
  progName = argv[0];
  const char *display_name = nullptr;
  bool have_option = false;
  // This first pass only looks for the display, which must be open before an option can act. A
  // -display after the other options therefore still applies to them, and the last one given wins.
  for (int i = 1; i < argc; ++i) {
    if (is(argv[i], "-display", "-d")) {
      if (++i >= argc) usage("missing argument to -display", nullptr);
      display_name = argv[i];
    } else {
      have_option = true;
    }
  }
  if (!have_option) usage(nullptr, nullptr);

  Display *dpy = XOpenDisplay(display_name);
  if (!dpy) {
    std::fprintf(stderr, "%s:  unable to open display \"%s\"\n", argv[0], XDisplayName(display_name));
    return 1;
  }
  XSetErrorHandler(local_xerror);
  int event_base;  // the extension's event and error bases share it
  if (!XQuonVmbLCFBQueryExtension(dpy, &event_base, &event_base)) {
    std::fprintf(stderr, "server does not have extension for laptop color framebuffer\n");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (is(arg, "-display", "-d")) {
      // The first pass has already taken this value.
      ++i;
    } else if (is(arg, "-mode", "-m")) {
      if (++i >= argc) usage("missing argument to -mode", nullptr);
      set_mode(dpy, argv[i]);
    } else if (is(arg, "-origin", "-o")) {
      if (++i >= argc) usage("missing argument to -origin", nullptr);
      set_origin(dpy, argv[i]);
    } else if (is(arg, "-query", "-q")) {
      query_extension(dpy);
    } else {
      // Found only when reached, so with "-m vga -x" the mode is set before the usage text
      // appears.
      usage("unknown option %s", arg);
    }
  }
  // Waits for the server to process what was sent, so that an error from the last request still
  // reaches local_xerror.
  XSync(dpy, False);
  return 0;
}
