// The simulated framebuffer board for tests: its state in a file that
// successive runs share, switches that fail a query or provoke a protocol
// error (see xquonfb_sim.h).
#include <fstream>
#include <set>
#include <sstream>

#include "platform/xquonfb_sim.h"
#include "platform/xquonfb.h"

namespace xquonfb_sim {
namespace {

// The defaults stand for settings that the state file leaves out, so a missing or empty file still
// gives a working board.
struct Board {
  int major = 1, minor = 0;
  int mode = 0;
  unsigned x = 0, y = 0;
  bool absent = false;
  std::set<std::string> fail, error;
};

std::string state_path;

// Reads the board afresh for each request. Unknown keys are ignored, a repeated number setting
// takes the last line, and repeated fail or error lines add up.
Board load() {
  Board b;
  std::ifstream in(state_path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string key;
    if (!(w >> key)) continue;
    if (key == "version") w >> b.major >> b.minor;
    else if (key == "mode") w >> b.mode;
    else if (key == "origin") w >> b.x >> b.y;
    else if (key == "absent") b.absent = true;
    else if (key == "fail") for (std::string c; w >> c;) b.fail.insert(c);
    else if (key == "error") for (std::string c; w >> c;) b.error.insert(c);
  }
  return b;
}

// Rewrites the whole file from the board, switches included, so that a changed mode or origin does
// not lose them for the next run. Lines that load does not know are dropped.
void save(const Board &b) {
  std::ofstream out(state_path, std::ios::trunc);
  out << "version " << b.major << " " << b.minor << "\nmode " << b.mode << "\norigin " << b.x << " " << b.y << "\n";
  if (b.absent) out << "absent\n";
  auto list = [&](const char *key, const std::set<std::string> &s) {
    if (s.empty()) return;
    out << key;
    for (const std::string &c : s) out << " " << c;
    out << "\n";
  };
  list("fail", b.fail);
  list("error", b.error);
}

// The real server answers a request on a window that does not exist with
// a BadWindow error.
void maybe_error(Display *dpy, const Board &b, const char *call) {
  if (!b.error.count(call)) return;
  XUnmapWindow(dpy, Window(0x7fffff01));
  // XSync waits for the server, so the error handler runs inside this call and not at some later
  // request. False keeps the events already queued.
  XSync(dpy, False);
}

}  // namespace

void use_state_file(const std::string &path) { state_path = path; }

}  // namespace xquonfb_sim

using namespace xquonfb_sim;

Bool XQuonVmbLCFBQueryExtension(Display *, int *event_base, int *error_base) {
  Board b = load();
  // Only this request looks at the absent switch; the others answer as if the board were there.
  if (b.absent) return False;
  *event_base = 0;
  *error_base = 0;
  return True;
}

Status XQuonVmbLCFBSetMode(Display *dpy, int mode) {
  Board b = load();
  // Raised before the change is stored: with Xlib's default handler, which ends the process, the
  // file keeps its old mode.
  maybe_error(dpy, b, "SetMode");
  b.mode = mode;
  save(b);
  return 1;
}

Status XQuonVmbLCFBSetOrigin(Display *dpy, unsigned short x, unsigned short y) {
  Board b = load();
  maybe_error(dpy, b, "SetOrigin");
  b.x = x;
  b.y = y;
  save(b);
  return 1;
}

Status XQuonVmbLCFBQueryVersion(Display *dpy, int *major, int *minor) {
  Board b = load();
  maybe_error(dpy, b, "QueryVersion");
  // The switch is tested after the possible error, and a failing query leaves the caller's
  // variables untouched.
  if (b.fail.count("QueryVersion")) return 0;
  *major = b.major;
  *minor = b.minor;
  return 1;
}

Status XQuonVmbLCFBQueryMode(Display *dpy, unsigned char *mode) {
  Board b = load();
  maybe_error(dpy, b, "QueryMode");
  if (b.fail.count("QueryMode")) return 0;
  *mode = static_cast<unsigned char>(b.mode);
  return 1;
}

Status XQuonVmbLCFBQueryOrigin(Display *dpy, unsigned short *x, unsigned short *y) {
  Board b = load();
  maybe_error(dpy, b, "QueryOrigin");
  if (b.fail.count("QueryOrigin")) return 0;
  *x = static_cast<unsigned short>(b.x);
  *y = static_cast<unsigned short>(b.y);
  return 1;
}

Status XQuonVmbLCFBQueryDisplaySize(Display *dpy, int mode, unsigned short *tw, unsigned short *th,
                                    unsigned short *vw, unsigned short *vh) {
  Board b = load();
  maybe_error(dpy, b, "QueryDisplaySize");
  if (b.fail.count("QueryDisplaySize")) return 0;
  static const unsigned short sizes[6][2] = {{0, 0}, {640, 480}, {768, 576}, {640, 480}, {1024, 768}, {1152, 900}};
  // Guards the table index. Mode 7, for example, gets a view of 0 x 0 but still the total of 1280
  // x 1024, since only mode 0 counts as off.
  bool known = mode >= 0 && mode < 6;
  *vw = known ? sizes[mode][0] : 0;
  *vh = known ? sizes[mode][1] : 0;
  *tw = mode == 0 ? 0 : 1280;
  *th = mode == 0 ? 0 : 1024;
  return 1;
}
