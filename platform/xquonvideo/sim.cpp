// The simulated video extension for tests: answers from its configuration,
// records each call, paints a checkerboard for a render and queues the
// video events a server would send (see xquonvideo_sim.h for its choices).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/xquonvideo_sim.h"

namespace xquon_sim {
namespace {

Config cfg;
std::vector<Call> recorded;
int events_sent = 0;
// The last render's rectangles and rate, with the render and grab flags. Its status field stays 0
// here; XQuonGetVideoStatus works it out for each reply.
XQuonVideoStatusReply state{};

// Runs first in each request, so calls that then fail are recorded too. The log is opened and
// closed for every line, so finished lines survive an abrupt end of the program, and successive
// runs append to it.
void record(const char *name, std::vector<long> args) {
  if (!cfg.log.empty()) {
    if (FILE *f = std::fopen(cfg.log.c_str(), "a")) {
      std::fputs(name, f);
      for (long a : args) std::fprintf(f, " %ld", a);
      std::fputc('\n', f);
      std::fclose(f);
    }
  }
  recorded.push_back({name, std::move(args)});
}

bool fails(const char *name) { return cfg.fail.count(name) != 0; }

// Copies rate and rectangles from the shared state, so a request must update that state before it
// calls this.
void send_event(Display *dpy, Window win, int access, int st) {
  XQuonVideoEvent v{};
  v.type = cfg.event_base;
  // The number of the request issued last, as if the server had just handled it.
  v.serial = NextRequest(dpy) - 1;
  v.send_event = False;
  v.display = dpy;
  v.window = win;
  v.word1 = access;
  v.state = st;
  v.word3 = state.frame_rate;
  v.word4 = ++events_sent;
  v.video_x = state.video_x;
  v.video_y = state.video_y;
  v.video_width = state.video_width;
  v.video_height = state.video_height;
  v.area_x = state.area_x;
  v.area_y = state.area_y;
  v.area_width = state.area_width;
  v.area_height = state.area_height;
  XEvent ev;
  // The video event may be shorter than an XEvent; clearing first keeps stray stack bytes out of
  // the part that the copy does not cover.
  std::memset(&ev, 0, sizeof ev);
  std::memcpy(&ev, &v, sizeof v);
  // Goes to the head of Xlib's local queue without a trip to the server: it is read before events
  // already waiting, so of two unread video events the newer comes first.
  XPutBackEvent(dpy, &ev);
}

void paint(Display *dpy, Window win, int x, int y, unsigned w, unsigned h) {
  int scr = DefaultScreen(dpy);
  GC gc = XCreateGC(dpy, win, 0, nullptr);
  // cx and cy are cell corners relative to the area, so the pattern moves with the area. The last
  // column and row are cut to fit: a width of 20 gives cells 8, 8 and 4 wide.
  for (unsigned cy = 0; cy < h; cy += 8) {
    for (unsigned cx = 0; cx < w; cx += 8) {
      bool black = ((cx / 8) + (cy / 8)) % 2 == 0;
      XSetForeground(dpy, gc, black ? BlackPixel(dpy, scr) : WhitePixel(dpy, scr));
      XFillRectangle(dpy, win, gc, x + int(cx), y + int(cy), w - cx < 8 ? w - cx : 8, h - cy < 8 ? h - cy : 8);
    }
  }
  XFreeGC(dpy, gc);
}

}  // namespace

// The event counter restarts too, so the next video event carries 1 in word4.
void configure(const Config &config) {
  cfg = config;
  recorded.clear();
  events_sent = 0;
  state = XQuonVideoStatusReply{};
}

const std::vector<Call> &calls() { return recorded; }
void clear_calls() { recorded.clear(); }

bool load(const std::string &path, std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  // Settings are collected in a fresh Config and installed only after the last line, so a
  // malformed file leaves the current configuration and the recorded calls alone.
  Config c;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    // Comments go before the line is split, so no value, a log path included, can contain a #.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    bool ok = true;
    auto pair = [&](int &a, int &b) { ok = bool(words >> a >> b); };
    if (key == "present") {
      int v = 0;
      ok = bool(words >> v);
      c.present = v != 0;
    } else if (key == "event_base") {
      ok = bool(words >> c.event_base) && c.event_base >= 64 && c.event_base < 128;
    } else if (key == "error_base") {
      ok = bool(words >> c.error_base);
    } else if (key == "max_video") {
      ok = bool(words >> c.max_video);
    } else if (key == "signal") {
      ok = bool(words >> c.signal);
    } else if (key == "word4") {
      ok = bool(words >> c.word4);
    } else if (key == "word") {
      int n = 0, v = 0;
      ok = bool(words >> n >> v) && n >= 11 && n <= 38;
      if (ok) c.words11[n - 11] = v;
    } else if (key == "min_size") {
      pair(c.min_width, c.min_height);
    } else if (key == "max_size") {
      pair(c.max_width, c.max_height);
    } else if (key == "increment") {
      pair(c.width_inc, c.height_inc);
    } else if (key == "frame_rates") {
      // The line replaces the default rates, and a line without numbers leaves none.
      c.frame_rates.clear();
      for (int r; words >> r;) c.frame_rates.push_back(static_cast<signed char>(r));
    } else if (key == "fail") {
      for (std::string name; words >> name;) c.fail.insert(name);
    } else if (key == "log") {
      ok = bool(words >> c.log);
    } else {
      ok = false;
    }
    if (!ok) {
      error = path + ":" + std::to_string(lineno) + ": bad setting";
      return false;
    }
  }
  configure(c);
  return true;
}

}  // namespace xquon_sim

using namespace xquon_sim;

Bool XQuonVideoQueryExtension(Display *, int *event_base, int *error_base) {
  record("QueryExtension", {});
  if (!cfg.present || fails("QueryExtension")) return False;
  *event_base = cfg.event_base;
  *error_base = cfg.error_base;
  return True;
}

Status XQuonQueryVideo(Display *, int screen, XQuonVideoCaps *reply) {
  record("QueryVideo", {screen});
  if (!cfg.present || fails("QueryVideo")) return 0;
  XQuonVideoCaps r{};
  r.max_video = cfg.max_video;
  r.signal = cfg.signal;
  r.num_frame_rates = int(cfg.frame_rates.size());
  // Points into the configuration's own vector: the caller must not free it, nor use it after the
  // next configure.
  r.frame_rates = cfg.frame_rates.data();
  r.word4 = cfg.word4;
  r.min_width = cfg.min_width;
  r.min_height = cfg.min_height;
  r.max_width = cfg.max_width;
  r.max_height = cfg.max_height;
  r.width_inc = cfg.width_inc;
  r.height_inc = cfg.height_inc;
  std::memcpy(r.words11, cfg.words11, sizeof r.words11);
  *reply = r;
  return 1;
}

Status XQuonRenderVideo(Display *dpy, Window win, int access, int vx, int vy, unsigned vw, unsigned vh, int ax,
                        int ay, unsigned aw, unsigned ah, int rate) {
  record("RenderVideo", {access, vx, vy, long(vw), long(vh), ax, ay, long(aw), long(ah), rate});
  if (!cfg.present || fails("RenderVideo")) return 0;
  // Stored ahead of the empty-area test, so that such a render still changes the rate that later
  // events and status replies show.
  state.frame_rate = rate;
  if (aw == 0 || ah == 0) return 1;
  state.render = 1;
  state.video_x = short(vx);
  state.video_y = short(vy);
  state.video_width = static_cast<unsigned short>(vw);
  state.video_height = static_cast<unsigned short>(vh);
  state.area_x = short(ax);
  state.area_y = short(ay);
  state.area_width = static_cast<unsigned short>(aw);
  state.area_height = static_cast<unsigned short>(ah);
  paint(dpy, win, ax, ay, aw, ah);
  send_event(dpy, win, access, 0);
  return 1;
}

Status XQuonStopVideo(Display *dpy, Window win, int access) {
  record("StopVideo", {access});
  if (!cfg.present || fails("StopVideo")) return 0;
  // The rectangles stay as they were, so the stop event names the area of the last render. The
  // event is sent even if nothing was rendering.
  state.render = 0;
  send_event(dpy, win, access, 1);
  return 1;
}

Status XQuonGrabVideo(Display *, Window, int access) {
  record("GrabVideo", {access});
  if (!cfg.present || fails("GrabVideo")) return 0;
  state.grab = 1;
  return 1;
}

Status XQuonUngrabVideo(Display *, Window, int access, int flag) {
  record("UngrabVideo", {access, flag});
  if (!cfg.present || fails("UngrabVideo")) return 0;
  state.grab = 0;
  return 1;
}

Status XQuonVideoSelectInput(Display *, Window, int mask) {
  record("SelectInput", {mask});
  // The mask is only recorded; send_event queues its events whatever was selected.
  return cfg.present && !fails("SelectInput");
}

Status XQuonGetVideoStatus(Display *, int screen, int access, XQuonVideoStatusReply *reply) {
  record("GetVideoStatus", {screen, access});
  if (!cfg.present || fails("GetVideoStatus")) return 0;
  *reply = state;
  reply->status = (state.render ? 1 : 0) | (state.grab ? 2 : 0);
  return 1;
}
