// The VideoMap widget: the class record, its methods and its internal
// operations (sizing and fitting the video, starting and stopping it,
// clearing what the area no longer covers, turning the extension's video
// events into the render and stop callbacks).
#include <Xm/BaseClassP.h>
#include <Xm/DrawP.h>
#include <Xm/ScrolledWP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "VideoMapP.h"
#include "platform/xquonvideo.h"

namespace {

// Xt and Motif take names as char *.
char *S(const char *s) { return const_cast<char *>(s); }

// Besides the three common policies the widget takes this one, under which a child's geometry
// requests and changes of managed children go to the parent's class methods instead of being
// settled here.
constexpr unsigned char kResizeSwindow = XmRESIZE_SWINDOW;  // 10
// Bounds caps_table. Code that indexes the table by screen number must check against it first.
constexpr int kScreens = 10;
// The Intrinsics release the class record is written for (R5); later
// releases take it as it is.
constexpr XtVersionType kIntrinsicsVersion = 11005;

// Capability records, one per screen number, shared by every instance.
XQuonVideoCaps caps_table[kScreens];
// What a screen without a record (number 10 or more) reads: all zero.
const XQuonVideoCaps kNoCaps{};

const char kNoExtension[] = "Not supported Quon Video Extension.";
const char kQueryFailed[] = "QueryVideo is failure.";
const char kBadPolicy[] = "Incorrect resize policy.";

// The cast checks nothing, so the widget must be a VideoMap or a subclass of it.
// XqvGetVideoStatus, which takes any widget from outside, tests the class before using this.
XqvVideoMapWidget VM(Widget w) { return reinterpret_cast<XqvVideoMapWidget>(w); }

// The record is chosen by the display's default screen number. Before VideoMapInitialize has
// filled it, or for a number outside the table, it reads as zeros, which fit_one takes as no
// limits.
const XQuonVideoCaps &screen_caps(Widget w) {
  int scr = DefaultScreen(XtDisplayOfObject(w));
  return scr >= 0 && scr < kScreens ? caps_table[scr] : kNoCaps;
}

bool valid_policy(unsigned char p) {
  return p == XmRESIZE_NONE || p == XmRESIZE_GROW || p == XmRESIZE_ANY || p == kResizeSwindow;
}

// Clamps rather than letting the conversion wrap: -4 becomes 0 and 70000 becomes 65535.
Dimension to_dimension(int v) { return Dimension(std::clamp(v, 0, 65535)); }

// Xt wants each offset from the start of the whole instance record, not from the video part.
#define OFF(field) XtOffsetOf(XqvVideoMapRec, video_map.field)
// XtRImmediate means the last member is the default value itself, not the address of one. The
// sizes must match the field types, since Xt copies that many bytes into the record. The table is
// not const because Xt rewrites resource lists into its own form when the class is initialised.
XtResource resources[] = {
    {S(XqvNmaxVideo), S(XqvCMaxVideo), S(XtRInt), sizeof(int), OFF(max_video), S(XtRImmediate), (XtPointer)0},
    {S(XqvNaccessVideo), S(XqvCAccessVideo), S(XtRInt), sizeof(int), OFF(access_video), S(XtRImmediate),
     (XtPointer)0},
    {S(XqvNgrabVideo), S(XqvCGrabVideo), S(XtRBoolean), sizeof(Boolean), OFF(grab_video), S(XtRImmediate),
     (XtPointer)False},
    {S(XqvNvideoAdjust), S(XqvCVideoAdjust), S(XtRBoolean), sizeof(Boolean), OFF(video_adjust), S(XtRImmediate),
     (XtPointer)False},
    {S(XqvNrenderVideo), S(XqvCRenderVideo), S(XtRBoolean), sizeof(Boolean), OFF(render_video), S(XtRImmediate),
     (XtPointer)False},
    {S(XqvNframeRate), S(XqvCFrameRate), S(XtRInt), sizeof(int), OFF(frame_rate), S(XtRImmediate), (XtPointer)0},
    {S(XqvNvideoAreaX), S(XqvCVideoAreaX), S(XtRPosition), sizeof(Position), OFF(area_x), S(XtRImmediate),
     (XtPointer)0},
    {S(XqvNvideoAreaY), S(XqvCVideoAreaY), S(XtRPosition), sizeof(Position), OFF(area_y), S(XtRImmediate),
     (XtPointer)0},
    {S(XqvNvideoAreaWidth), S(XqvCVideoAreaWidth), S(XtRDimension), sizeof(Dimension), OFF(area_width),
     S(XtRImmediate), (XtPointer)0},
    {S(XqvNvideoAreaHeight), S(XqvCVideoAreaHeight), S(XtRDimension), sizeof(Dimension), OFF(area_height),
     S(XtRImmediate), (XtPointer)0},
    {S(XqvNvideoX), S(XqvCVideoX), S(XtRPosition), sizeof(Position), OFF(video_x), S(XtRImmediate), (XtPointer)0},
    {S(XqvNvideoY), S(XqvCVideoY), S(XtRPosition), sizeof(Position), OFF(video_y), S(XtRImmediate), (XtPointer)0},
    {S(XqvNvideoWidth), S(XqvCVideoWidth), S(XtRDimension), sizeof(Dimension), OFF(video_width), S(XtRImmediate),
     (XtPointer)0},
    {S(XqvNvideoHeight), S(XqvCVideoHeight), S(XtRDimension), sizeof(Dimension), OFF(video_height),
     S(XtRImmediate), (XtPointer)0},
    {S(XqvNrenderVideoCallback), S(XtCCallback), S(XtRCallback), sizeof(XtCallbackList), OFF(render_callback),
     S(XtRImmediate), (XtPointer) nullptr},
    {S(XqvNstopVideoCallback), S(XtCCallback), S(XtRCallback), sizeof(XtCallbackList), OFF(stop_callback),
     S(XtRImmediate), (XtPointer) nullptr},
};
#undef OFF

// Motif uses these entries to convert the margins between pixels and the widget's unit type when
// they are set or read, so the code below can treat the fields as plain pixels.
XmSyntheticResource syn_resources[] = {
    {S(XmNmarginWidth), sizeof(Dimension), XtOffsetOf(XqvVideoMapRec, drawing_area.margin_width),
     XmeFromHorizontalPixels, XmeToHorizontalPixels},
    {S(XmNmarginHeight), sizeof(Dimension), XtOffsetOf(XqvVideoMapRec, drawing_area.margin_height),
     XmeFromVerticalPixels, XmeToVerticalPixels},
};

// ---------------------------------------------------------------- internal

void preferred_size(Widget w, Dimension *width, Dimension *height) {
  // Without children the size is the margins plus the far edge of the video area: margin 10,
  // area_x 5 and area_width 320 give 20 + 5 + 320 = 345. Under video_adjust the area is itself
  // worked out from the widget's size, so it is left out here. A result of 0 becomes 10, as a
  // window may not have a zero size.
  XqvVideoMapWidget vm = VM(w);
  int mw = vm->drawing_area.margin_width, mh = vm->drawing_area.margin_height;
  int pw = 0, ph = 0;
  if (vm->composite.num_children == 0) {
    pw = 2 * mw;
    ph = 2 * mh;
    if (!vm->video_map.video_adjust) {
      pw += vm->video_map.area_x + vm->video_map.area_width;
      ph += vm->video_map.area_y + vm->video_map.area_height;
    }
  } else {
    // Takes the farthest right and bottom edges of the managed children. A child's x and y already
    // include the left and top margins, so only one more margin is added after the loop: x 10,
    // border 1 and width 100 reach 112, and a margin of 10 makes 122.
    for (Cardinal i = 0; i < vm->composite.num_children; ++i) {
      Widget c = vm->composite.children[i];
      if (!XtIsRectObj(c) || !XtIsManaged(c)) continue;
      pw = std::max(pw, c->core.x + 2 * c->core.border_width + c->core.width);
      ph = std::max(ph, c->core.y + 2 * c->core.border_width + c->core.height);
    }
    pw += mw;
    ph += mh;
  }
  *width = pw == 0 ? 10 : to_dimension(pw);
  *height = ph == 0 ? 10 : to_dimension(ph);
}

// Limits the value, then rounds it down to min plus a whole number of steps. With min 160, max 640
// and inc 16, 350 becomes 160 + 16 * 11 = 336. A max of 0 means no upper limit, an inc below 2
// means steps of one, and min is applied after max, so it wins if they conflict.
int fit_one(int value, int min, int max, int inc) {
  if (max > 0 && value > max) value = max;
  if (value < min) value = min;
  int step = inc < 2 ? 1 : inc;
  int r = min + step * ((value - min) / step);
  // A widget narrower than its margins, with no minimum, gets nothing
  // rather than a size that wraps round in a Dimension.
  return std::max(r, 0);
}

// Width and height are fitted separately, so the aspect ratio is not kept. With an all-zero
// record, sizes in range pass through unchanged.
void fit_video_size(Widget w, int width, int height, Dimension *ow, Dimension *oh) {
  const XQuonVideoCaps &c = screen_caps(w);
  *ow = to_dimension(fit_one(width, c.min_width, c.max_width, c.width_inc));
  *oh = to_dimension(fit_one(height, c.min_height, c.max_height, c.height_inc));
}

// With adjust set, the area becomes the largest fitting size inside the margins and is centred.
// Otherwise the caller's area stays as it is and only the video size is fitted. It changes fields
// only; sending them to the server is left to render.
void layout_video(Widget w, Boolean adjust) {
  XqvVideoMapWidget vm = VM(w);
  XqvVideoMapPart &v = vm->video_map;
  int mw = vm->drawing_area.margin_width, mh = vm->drawing_area.margin_height;
  if (adjust) {
    Dimension vw, vh;
    fit_video_size(w, int(vm->core.width) - 2 * mw, int(vm->core.height) - 2 * mh, &vw, &vh);
    v.video_x = v.video_y = 0;
    v.video_width = v.area_width = vw;
    v.video_height = v.area_height = vh;
    // area_x and area_y are kept relative to the margins, hence the subtraction. For a widget 400
    // wide with margin 10 and a fitted width of 368, this gives 16 - 10 = 6, which render turns
    // back into 16 in the window.
    v.area_x = Position((int(vm->core.width) - vw) / 2 - mw);
    v.area_y = Position((int(vm->core.height) - vh) / 2 - mh);
  } else {
    fit_video_size(w, v.video_width, v.video_height, &v.video_width, &v.video_height);
  }
}

// Tries to bring the widget to its preferred size under the resize policy. False means the widget
// wanted another size and did not get it; VideoMapGeometryManager then checks whether the child
// fits anyway.
Boolean request_resize(Widget w) {
  XqvVideoMapWidget vm = VM(w);
  unsigned char policy = vm->drawing_area.resize_policy;
  Dimension pw, ph;
  preferred_size(w, &pw, &ph);
  if (pw == vm->core.width && ph == vm->core.height && policy != kResizeSwindow) return True;
  // These two policies do not shrink the widget, so one that is already large enough counts as
  // settled.
  if ((policy == XmRESIZE_NONE || policy == XmRESIZE_GROW) && vm->core.width >= pw && vm->core.height >= ph)
    return True;
  if (policy == XmRESIZE_NONE) return False;
  Dimension rw, rh;
  switch (XtMakeResizeRequest(w, pw, ph, &rw, &rh)) {
    case XtGeometryYes: return True;
    case XtGeometryNo: return False;
    case XtGeometryAlmost:
      // Xt grants a compromise size when it is asked for again at once, so the second result needs
      // no check.
      XtMakeResizeRequest(w, rw, rh, nullptr, nullptr);
      return True;
    default: return False;
  }
}

// Sends the current rectangles to the server, with the margins added to the area because the
// server works in window coordinates. The window must exist. A refusal clears both flags, so the
// resources read back as not rendering and not grabbed.
void render(Widget w) {
  XqvVideoMapWidget vm = VM(w);
  XqvVideoMapPart &v = vm->video_map;
  if (!XQuonRenderVideo(XtDisplayOfObject(w), XtWindowOfObject(w), v.access_video, v.video_x, v.video_y,
                        v.video_width, v.video_height, v.area_x + vm->drawing_area.margin_width,
                        v.area_y + vm->drawing_area.margin_height, v.area_width, v.area_height, v.frame_rate)) {
    v.render_video = False;
    v.grab_video = False;
  }
}

// The flag drops at once, without waiting for the server's stop event, which video_event handles
// when it comes.
void stop(Widget w) {
  XqvVideoMapWidget vm = VM(w);
  XQuonStopVideo(XtDisplayOfObject(w), XtWindowOfObject(w), vm->video_map.access_video);
  vm->video_map.render_video = False;
}

void clear_strip(Widget w, int x, int y, int width, int height) {
  // XClearArea reads a zero size as "to the window's edge".
  if (width <= 0 || height <= 0) return;
  // The last argument asks for Expose events, so the application gets to repaint the strip through
  // its expose callback.
  XClearArea(XtDisplay(w), XtWindow(w), x, y, unsigned(width), unsigned(height), True);
}

// Compares the previous area with the present one and clears up to four strips, left, top, right
// and bottom, where the old one stuck out. If the old area spans 0 to 400 and the new one 20 to
// 380, strips 20 wide go at x 0 and x 380. Strips may overlap at the corners. A side where the new
// area reaches as far or farther is left alone.
void clear_uncovered(Widget w) {
  XqvVideoMapWidget vm = VM(w);
  const XqvVideoMapPart &v = vm->video_map;
  int mw = vm->drawing_area.margin_width, mh = vm->drawing_area.margin_height;
  int px = v.prev_x + mw, py = v.prev_y + mh, pw = v.prev_width, ph = v.prev_height;
  int nx = v.area_x + mw, ny = v.area_y + mh, nw = v.area_width, nh = v.area_height;
  if (px < nx) clear_strip(w, px, py, nx - px, ph);
  if (py < ny) clear_strip(w, px, py, pw, ny - py);
  if (nx + nw < px + pw) clear_strip(w, nx + nw, py, px + pw - (nx + nw), ph);
  if (ny + nh < py + ph) clear_strip(w, px, ny + nh, pw, py + ph - (ny + nh));
}

// Handles the extension's event for this window. A state of 0 reports that video is running and
// any other value that it has stopped; render_video follows the event, so it tracks the server and
// not just the last request.
void video_event(Widget w, XtPointer, XEvent *event, Boolean *) {
  XqvVideoMapWidget vm = VM(w);
  XqvVideoMapPart &v = vm->video_map;
  if (v.event_base < 0 || event->type != v.event_base) return;
  XQuonVideoEvent ev;
  // Copied out so that the fields are read through the extension's own structure and not through a
  // cast XEvent pointer.
  std::memcpy(&ev, event, sizeof ev);
  int mw = vm->drawing_area.margin_width, mh = vm->drawing_area.margin_height;
  XqvVideoMapCallbackStruct cb{};
  cb.event = nullptr;
  cb.window = ev.window;
  cb.word1 = ev.word1;
  cb.word4 = ev.word4;
  cb.word3 = ev.word3;
  cb.video_x = ev.video_x;
  cb.video_y = ev.video_y;
  cb.video_width = ev.video_width;
  cb.video_height = ev.video_height;
  // The event carries window coordinates, while callbacks get them relative to the margins, as the
  // resources are.
  cb.area_x = short(ev.area_x - mw);
  cb.area_y = short(ev.area_y - mh);
  cb.area_width = ev.area_width;
  cb.area_height = ev.area_height;
  if (ev.state == 0) {
    v.render_video = True;
    // Done before the callbacks run, using the prev_ fields that the last stop event or
    // VideoMapInitialize left.
    if (v.video_adjust) clear_uncovered(w);
    cb.reason = XqvCR_RENDER_VIDEO;
    XtCallCallbackList(w, v.render_callback, &cb);
  } else {
    v.render_video = False;
    cb.reason = XqvCR_STOP_VIDEO;
    XtCallCallbackList(w, v.stop_callback, &cb);
    // Remembers where the video was when it stopped, so that the next running event can clear what
    // the new area leaves bare. The values are relative to the margins, which clear_uncovered adds
    // back.
    v.prev_x = cb.area_x;
    v.prev_y = cb.area_y;
    v.prev_width = cb.area_width;
    v.prev_height = cb.area_height;
  }
}

// The Intrinsics' default dispatcher drops extension events; this one hands
// the video event to the widget that owns its window.
Boolean dispatch_video_event(XEvent *event) {
  // A window that belongs to no widget gives null, and False then tells Xt that the event was not
  // dispatched.
  Widget w = XtWindowToWidget(event->xany.display, event->xany.window);
  if (!w) return False;
  return XtDispatchEventToWidget(w, event);
}

// One dispatcher serves all the widgets of a display, so it is set only the first time a display
// is seen. The list is static and shared by every instance.
void register_dispatcher(Display *dpy, int event_base) {
  static std::vector<Display *> done;
  if (std::find(done.begin(), done.end(), dpy) != done.end()) return;
  done.push_back(dpy);
  XtSetEventDispatcher(dpy, event_base, dispatch_video_event);
}

// Does nothing before the widget is realized, since there is no window to draw in; VideoMapResize
// can be called that early.
void draw_shadow(Widget w) {
  XqvVideoMapWidget vm = VM(w);
  if (!XtIsRealized(w) || vm->manager.shadow_thickness == 0) return;
  XmeDrawShadows(XtDisplay(w), XtWindow(w), vm->manager.top_shadow_GC, vm->manager.bottom_shadow_GC, 0, 0,
                 vm->core.width, vm->core.height, vm->manager.shadow_thickness, XmSHADOW_OUT);
}

// Reads Motif's class flag rather than comparing class pointers, so subclasses of the scrolled
// window count too. A parent class that is not Motif's may have no such extension record, hence
// the null checks.
bool parent_is_scrolled_window(Widget w) {
  Widget parent = XtParent(w);
  if (!parent) return false;
  XmBaseClassExt *ext = _XmGetBaseClassExtPtr(XtClass(parent), XmQmotif);
  return ext && *ext && (_XmGetFlagsBit((*ext)->flags, XmSCROLLED_WINDOW_BIT));
}

// ----------------------------------------------------------------- methods

void VideoMapClassPartInitialize(WidgetClass wc) {
  // Xt calls this for the class itself and for each subclass. The bit makes Motif's quick class
  // tests treat them as drawing areas.
  XmBaseClassExt *ext = _XmGetBaseClassExtPtr(wc, XmQmotif);
  if (ext && *ext) _XmSetFlagsBit((*ext)->flags, XmDRAWING_AREA_BIT);
}

// The order matters: the capabilities must be in caps_table before layout_video fits any size, and
// the prev_ fields are copied from the area that results. Missing video support gives a warning,
// not a failed creation.
void VideoMapInitialize(Widget request, Widget new_w, ArgList, Cardinal *) {
  XqvVideoMapWidget vm = VM(new_w);
  XqvVideoMapPart &v = vm->video_map;
  Display *dpy = XtDisplay(new_w);
  int event_base = -1, error_base = -1;
  if (!XQuonVideoQueryExtension(dpy, &event_base, &error_base)) {
    XmeWarning(new_w, S(kNoExtension));
    // An event_base of -1 tells VideoMapRealize and video_event that there are no video events to
    // expect.
    event_base = error_base = -1;
  }
  v.event_base = event_base;
  v.error_base = error_base;

  int scr = DefaultScreen(dpy);
  // The reply goes to a local first, so the shared table gets either a complete record or zeros,
  // never part of a failed reply.
  XQuonVideoCaps reply{};
  if (scr >= 0 && scr < kScreens && XQuonQueryVideo(dpy, scr, &reply)) {
    caps_table[scr] = reply;
  } else {
    XmeWarning(new_w, S(kQueryFailed));
    if (scr >= 0 && scr < kScreens) caps_table[scr] = XQuonVideoCaps{};
  }
  // Overwrites whatever the creator passed; maxVideo only reports the server's value.
  v.max_video = screen_caps(new_w).max_video;
  layout_video(new_w, v.video_adjust);
  // Starting with the widget's own area means the first running event clears nothing unless the
  // area has changed by then.
  v.prev_x = v.area_x;
  v.prev_y = v.area_y;
  v.prev_width = v.area_width;
  v.prev_height = v.area_height;

  // X refuses a window of zero size, so an unset size becomes twice the margin, or 10 if the
  // margin is 0 as well.
  if (vm->core.width == 0) vm->core.width = Dimension(2 * vm->drawing_area.margin_width);
  if (vm->core.width == 0) vm->core.width = 10;
  if (vm->core.height == 0) vm->core.height = Dimension(2 * vm->drawing_area.margin_height);
  if (vm->core.height == 0) vm->core.height = 10;

  // Taken from the request, because the superclass has already initialised new_w and may have
  // replaced a policy it does not accept.
  unsigned char asked = VM(request)->drawing_area.resize_policy;
  if (!valid_policy(asked)) {
    XmeWarning(new_w, S(kBadPolicy));
    vm->drawing_area.resize_policy = XmRESIZE_ANY;
  } else {
    vm->drawing_area.resize_policy = asked;
  }
}

// The superclass method creates the window, so it must run first. Events are selected and the
// handler is in place before render, so the event that answers the first request is not missed.
void VideoMapRealize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs) {
  (*xmDrawingAreaClassRec.core_class.realize)(w, mask, attrs);
  XqvVideoMapWidget vm = VM(w);
  XqvVideoMapPart &v = vm->video_map;
  Display *dpy = XtDisplay(w);
  // Without the extension there is no event number to listen for.
  if (v.event_base >= 0) {
    XQuonVideoSelectInput(dpy, XtWindow(w), 1);
    XtInsertEventTypeHandler(w, v.event_base, nullptr, video_event, nullptr, XtListHead);
    register_dispatcher(dpy, v.event_base);
  }
  // The grab comes before rendering, and a refusal clears the flag so that the resource shows the
  // real state.
  if (v.grab_video && !XQuonGrabVideo(dpy, XtWindow(w), v.access_video)) v.grab_video = False;
  if (v.render_video) render(w);
}

// The video is sent again only when it follows the widget's size and is running; a fixed area does
// not move with the window. The callbacks come last, so they see the new layout.
void VideoMapResize(Widget w) {
  XqvVideoMapWidget vm = VM(w);
  draw_shadow(w);
  layout_video(w, vm->video_map.video_adjust);
  if (XtIsRealized(w) && vm->video_map.video_adjust && vm->video_map.render_video) render(w);
  XmDrawingAreaCallbackStruct cb;
  cb.reason = XmCR_RESIZE;
  cb.event = nullptr;
  cb.window = XtWindow(w);
  XtCallCallbackList(w, vm->drawing_area.resize_callback, &cb);
}

// The class record turns exposure compression off, so this runs for each Expose event. Gadgets
// have no windows of their own and must be redrawn here; coming after the callbacks, they end up
// on top of what the application draws.
void VideoMapExpose(Widget w, XEvent *event, Region region) {
  XqvVideoMapWidget vm = VM(w);
  draw_shadow(w);
  XmDrawingAreaCallbackStruct cb;
  cb.reason = XmCR_EXPOSE;
  cb.event = event;
  cb.window = XtWindow(w);
  XtCallCallbackList(w, vm->drawing_area.expose_callback, &cb);
  XmeRedisplayGadgets(w, event, region);
}

// Settles the new values first, then sends the server only what differs from the current widget.
// Before the widget is realized nothing is sent, and VideoMapRealize later acts on the stored
// flags.
Boolean VideoMapSetValues(Widget current, Widget request, Widget new_w, ArgList, Cardinal *) {
  XqvVideoMapWidget cur = VM(current), req = VM(request), vm = VM(new_w);
  XqvVideoMapPart &v = vm->video_map;
  const XqvVideoMapPart &c = cur->video_map;
  if (!valid_policy(req->drawing_area.resize_policy)) {
    XmeWarning(new_w, S(kBadPolicy));
    vm->drawing_area.resize_policy = cur->drawing_area.resize_policy;
  }
  // Undoes any attempt to set maxVideo.
  v.max_video = c.max_video;
  // Must come before the rectangles are compared, as it may change them.
  layout_video(new_w, req->video_map.video_adjust);
  if (!XtIsRealized(new_w)) return False;

  Display *dpy = XtDisplay(new_w);
  Window win = XtWindow(new_w);
  if (v.grab_video != c.grab_video) {
    if (req->video_map.grab_video) {
      // Keeps the server's answer, so a refused grab reads back as False.
      v.grab_video = XQuonGrabVideo(dpy, win, v.access_video) != 0;
    } else {
      XQuonUngrabVideo(dpy, win, v.access_video, 1);
      v.grab_video = False;
    }
  }

  bool same_rects = v.video_x == c.video_x && v.video_y == c.video_y && v.video_width == c.video_width &&
                    v.video_height == c.video_height && v.area_x == c.area_x && v.area_y == c.area_y &&
                    v.area_width == c.area_width && v.area_height == c.area_height;
  if (v.render_video == c.render_video && same_rects) {
    if (v.frame_rate != c.frame_rate) {
      const XQuonVideoCaps &caps = screen_caps(new_w);
      int rate = 0;
      // Takes the first listed rate that does not exceed the one asked for. With a list of 30, 15,
      // 5, asking for 20 gives 15, and asking for 3 gives 0. A missing list also gives 0.
      for (int i = 0; caps.frame_rates && i < caps.num_frame_rates; ++i) {
        if (caps.frame_rates[i] <= v.frame_rate) {
          rate = caps.frame_rates[i];
          break;
        }
      }
      v.frame_rate = rate;
      XQuonRenderVideo(dpy, win, v.access_video, 0, 0, 0, 0, 0, 0, 0, 0, rate);
    }
  } else {
    // On leaving adjust mode the whole window is cleared, since zero sizes mean up to the edges,
    // and Expose events let the application repaint it.
    if (v.video_adjust && !c.video_adjust) XClearArea(dpy, win, 0, 0, 0, 0, True);
    if (v.render_video)
      render(new_w);
    else
      stop(new_w);
  }
  return False;
}

XtGeometryResult VideoMapQueryGeometry(Widget w, XtWidgetGeometry *intended, XtWidgetGeometry *preferred) {
  XtGeometryMask mode = intended->request_mode;
  // The widget has a view on its width and height only; a proposal that touches position, border
  // or stacking is accepted.
  if (mode & ~(CWWidth | CWHeight)) return XtGeometryYes;
  Dimension pw, ph;
  preferred_size(w, &pw, &ph);
  // In Xt's terms this answer means that the present size is already the preferred one.
  if (pw == w->core.width && ph == w->core.height) return XtGeometryNo;
  preferred->request_mode = 0;
  preferred->width = pw;
  preferred->height = ph;
  // With nothing proposed, or a size other than the preferred one, the parent gets both preferred
  // dimensions as a counter-offer.
  if (mode == 0 || ((mode & (CWWidth | CWHeight)) && (intended->width != pw || intended->height != ph))) {
    preferred->request_mode = CWWidth | CWHeight;
    return XtGeometryAlmost;
  }
  if (mode & CWWidth) {
    preferred->request_mode = CWHeight;
    return XtGeometryAlmost;
  }
  if (mode & CWHeight) {
    preferred->request_mode = CWWidth;
    return XtGeometryAlmost;
  }
  return XtGeometryYes;
}

// Tries the child's new geometry out in its record, asks for room through request_resize, and puts
// the old values back unless the request is granted for real.
XtGeometryResult VideoMapGeometryManager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
  Widget w = XtParent(child);
  XqvVideoMapWidget vm = VM(w);
  // Here the scrolled window decides, and is given the child's request as it came.
  if (vm->drawing_area.resize_policy == kResizeSwindow && parent_is_scrolled_window(w)) {
    XtGeometryHandler parent_gm =
        reinterpret_cast<CompositeWidgetClass>(XtClass(XtParent(w)))->composite_class.geometry_manager;
    return parent_gm ? (*parent_gm)(child, request, reply) : XtGeometryNo;
  }
  XtWidgetGeometry allowed;
  // Builds a complete geometry, with the child's present values for whatever was not asked, so the
  // checks below and a compromise reply have all five fields.
  allowed.request_mode = CWX | CWY | CWWidth | CWHeight | CWBorderWidth;
  allowed.x = (request->request_mode & CWX) ? request->x : child->core.x;
  allowed.y = (request->request_mode & CWY) ? request->y : child->core.y;
  allowed.width = (request->request_mode & CWWidth) ? request->width : child->core.width;
  allowed.height = (request->request_mode & CWHeight) ? request->height : child->core.height;
  allowed.border_width = (request->request_mode & CWBorderWidth) ? request->border_width : child->core.border_width;

  Dimension mw = vm->drawing_area.margin_width, mh = vm->drawing_area.margin_height;
  XtGeometryResult result = XtGeometryYes;
  // Unsigned comparisons: a negative position is left where it is.
  if (mw != 0 && Dimension(allowed.x) < mw) {
    allowed.x = Position(mw);
    result = XtGeometryAlmost;
  }
  if (mh != 0 && Dimension(allowed.y) < mh) {
    allowed.y = Position(mh);
    result = XtGeometryAlmost;
  }

  Position ox = child->core.x, oy = child->core.y;
  Dimension ow = child->core.width, oh = child->core.height, ob = child->core.border_width;
  // preferred_size reads the children's records, so the new values must be there before
  // request_resize is called.
  child->core.x = allowed.x;
  child->core.y = allowed.y;
  child->core.width = allowed.width;
  child->core.height = allowed.height;
  child->core.border_width = allowed.border_width;
  // Even if the widget cannot resize, the child may have its geometry when it stays within the
  // right and bottom margins. In a widget 200 wide with margin 10 the limit is 190: x 10, width
  // 170 and border 1 reach 182 and pass, while width 185 reaches 197 and is refused.
  if (!request_resize(w)) {
    int right = allowed.x + allowed.width + 2 * allowed.border_width;
    int bottom = allowed.y + allowed.height + 2 * allowed.border_width;
    if (right > int(vm->core.width) - mw || bottom > int(vm->core.height) - mh) result = XtGeometryNo;
  }
  // A compromise is useless to a caller that gave nowhere to put it, so it becomes a refusal.
  if (result == XtGeometryAlmost) {
    if (reply)
      *reply = allowed;
    else
      result = XtGeometryNo;
  }
  // Only a granted request that is not a mere query keeps the new values; Xt then configures the
  // child's window from them.
  if (result != XtGeometryYes || (request->request_mode & XtCWQueryOnly)) {
    child->core.x = ox;
    child->core.y = oy;
    child->core.width = ow;
    child->core.height = oh;
    child->core.border_width = ob;
  }
  return result;
}

// Runs when the set of managed children changes. Children are moved out of the margins first,
// because request_resize works out the wanted size from their positions. Each path ends by telling
// Motif's keyboard navigation of the change.
void VideoMapChangeManaged(Widget w) {
  XqvVideoMapWidget vm = VM(w);
  if (vm->drawing_area.resize_policy == kResizeSwindow) {
    Widget parent = XtParent(w);
    XtWidgetProc cm = reinterpret_cast<CompositeWidgetClass>(XtClass(parent))->composite_class.change_managed;
    if (cm) (*cm)(parent);
    XmeNavigChangeManaged(w);
    return;
  }
  Dimension mw = vm->drawing_area.margin_width, mh = vm->drawing_area.margin_height;
  for (Cardinal i = 0; i < vm->composite.num_children; ++i) {
    Widget c = vm->composite.children[i];
    if (!XtIsRectObj(c) || !XtIsManaged(c)) continue;
    // The same unsigned test as in VideoMapGeometryManager, so children at negative positions stay
    // put.
    bool left = mw != 0 && Dimension(c->core.x) < mw;
    bool above = mh != 0 && Dimension(c->core.y) < mh;
    if (left || above)
      XmeConfigureObject(c, left ? Position(mw) : c->core.x, above ? Position(mh) : c->core.y, c->core.width,
                         c->core.height, c->core.border_width);
  }
  request_resize(w);
  XmeNavigChangeManaged(w);
}

}  // namespace

// Not const, because Xt fills in parts of it when the class is first used. Initialize, set_values
// and destroy are chained from the superclass, so null there just adds nothing, whereas unchained
// methods such as realize must call the superclass's own or name an XtInherit value. The order of
// members is fixed by the Xt and Motif class structures.
XqvVideoMapClassRec xqvVideoMapClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&xmDrawingAreaClassRec),
        /* class_name */ S("XqvVideoMap"),
        /* widget_size */ sizeof(XqvVideoMapRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ VideoMapClassPartInitialize,
        /* class_inited */ False,
        /* initialize */ VideoMapInitialize,
        /* initialize_hook */ nullptr,
        /* realize */ VideoMapRealize,
        /* actions */ nullptr,
        /* num_actions */ 0,
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeNoCompress,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ nullptr,
        /* resize */ VideoMapResize,
        /* expose */ VideoMapExpose,
        /* set_values */ VideoMapSetValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ kIntrinsicsVersion,
        /* callback_private */ nullptr,
        /* tm_table */ XtInheritTranslations,
        /* query_geometry */ VideoMapQueryGeometry,
        /* display_accelerator */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* geometry_manager */ VideoMapGeometryManager,
        /* change_managed */ VideoMapChangeManaged,
        /* insert_child */ XtInheritInsertChild,
        /* delete_child */ XtInheritDeleteChild,
        /* extension */ nullptr,
    },
    {
        /* resources */ nullptr,
        /* num_resources */ 0,
        /* constraint_size */ 0,
        /* initialize */ nullptr,
        /* destroy */ nullptr,
        /* set_values */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* translations */ XtInheritTranslations,
        /* syn_resources */ syn_resources,
        /* num_syn_resources */ XtNumber(syn_resources),
        /* syn_constraint_resources */ nullptr,
        /* num_syn_constraint_resources */ 0,
        /* parent_process */ XmInheritParentProcess,
        /* extension */ nullptr,
    },
    {/* extension */ nullptr},
    {/* extension */ nullptr},
};

WidgetClass xqvVideoMapWidgetClass = reinterpret_cast<WidgetClass>(&xqvVideoMapClassRec);

// The widget is returned unmanaged, so the caller must manage it before it shows.
Widget XqvCreateVideoMap(Widget parent, const char *name, ArgList args, Cardinal num_args) {
  return XtCreateWidget(name, xqvVideoMapWidgetClass, parent, args, num_args);
}

// Asks the server afresh instead of reading caps_table, so any widget on the display will do, not
// only a VideoMap. On False, info is left untouched. frame_rates is copied as a pointer, not as a
// list.
Boolean XqvQueryVideo(Widget w, XqvVideoInfo *info) {
  Display *dpy = XtDisplayOfObject(w);
  int event_base, error_base;
  if (!XQuonVideoQueryExtension(dpy, &event_base, &error_base)) return False;
  XQuonVideoCaps r{};
  if (!XQuonQueryVideo(dpy, DefaultScreen(dpy), &r)) {
    XmeWarning(w, S(kQueryFailed));
    return False;
  }
  info->max_video = r.max_video;
  info->signal = r.signal;
  info->num_frame_rates = r.num_frame_rates;
  info->frame_rates = r.frame_rates;
  info->word4 = r.word4;
  info->min_width = r.min_width;
  info->min_height = r.min_height;
  info->max_width = r.max_width;
  info->max_height = r.max_height;
  info->width_inc = r.width_inc;
  info->height_inc = r.height_inc;
  info->word11 = r.words11[0];
  info->word12 = r.words11[1];
  info->word13 = r.words11[2];
  info->word14 = r.words11[3];
  return True;
}

// Returns the server's view of the video named by access_video, not the widget's own fields. On
// False, status is left untouched.
Boolean XqvGetVideoStatus(Widget w, XqvVideoStatus *status) {
  if (!XtIsSubclass(w, xqvVideoMapWidgetClass)) return False;
  XqvVideoMapWidget vm = VM(w);
  Display *dpy = XtDisplay(w);
  XQuonVideoStatusReply r{};
  if (!XQuonGetVideoStatus(dpy, DefaultScreen(dpy), vm->video_map.access_video, &r)) {
    XmeWarning(w, S(kQueryFailed));
    return False;
  }
  status->render = r.render;
  status->grab = r.grab;
  status->status = r.status;
  status->frame_rate = r.frame_rate;
  status->video_x = r.video_x;
  status->video_y = r.video_y;
  status->video_width = r.video_width;
  status->video_height = r.video_height;
  // Converts from window coordinates, the reverse of what render does: 16 with a margin of 10 is
  // reported as 6.
  status->area_x = short(r.area_x - vm->drawing_area.margin_width);
  status->area_y = short(r.area_y - vm->drawing_area.margin_height);
  status->area_width = r.area_width;
  status->area_height = r.area_height;
  return True;
}
